#!/usr/bin/env bash
# Quorvale build driver.
#   ./build.sh run    install what is missing, build optimised, start the client
#   ./build.sh test   install what is missing, build with sanitizers, run every test
#   ./build.sh bench  build optimised and run the benchmarks in bench/
#   ./build.sh fuzz   build the libFuzzer targets with clang (FUZZ_SECONDS=60 runs each for that long)
#   ./build.sh demo [user]  build optimised, start the demo IM server on loopback and the client signed
#                     in to it as alice; with bob or carol while a demo runs, another client on that server
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)
mode=${1:-run}
shift || true

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libasound2-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core
  # glyphs for every script the viewer shows: Noto for most scripts, CJK, colour emoji
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  # test peers and oracles
  coreutils libjpeg-turbo-progs giflib-tools libgif-dev gifsicle imagemagick sox alsa-utils ngircd socat
  # an X server, its property reader and a notification area, for what a desktop sees of the windows
  xvfb x11-utils trayer
  # a window manager that places new windows itself, for where the notices appear
  fluxbox
)
# dpkg-dev unpacks the source of the JPEG library the fuzz build instruments (fuzz_libjpeg below).
[ "$mode" = fuzz ] && packages+=(clang libclang-rt-14-dev dpkg-dev)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  # The tests start ngircd themselves; its package would leave a system service running.
  if [[ " ${missing[*]} " == *" ngircd "* ]] && [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now ngircd.service >/dev/null 2>&1 || true
  fi
}

jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

configure() { # folder, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}

# The longest input each fuzz target is given: past every bound its code keeps (a line bound,
# a document cap), so that inputs can reach it. 4 KiB where the target states no bound of its own.
fuzz_max_len() {
  case "$1" in
    fuzz_im_session) echo $((1024 * 1024 + 4096)) ;;
    fuzz_irc_client) echo $((1 + 80 * 1024 + 1024)) ;;
    fuzz_copy_data) echo $((1 + 4096 + 64)) ;;
    fuzz_chat_protocol | fuzz_avatar_replies | fuzz_avatar_client | fuzz_gif_image) echo 65536 ;;
    fuzz_peer_handshakes | fuzz_voice_peer) echo 32768 ;;
    fuzz_archive_read) echo 16384 ;;
    fuzz_board_parts) echo 600 ;;
    fuzz_html_parse) echo $((1 + 2 * 1024)) ;;
    *) echo 4096 ;;
  esac
}

# The JPEG library the client decodes with, built from Debian's source of the installed version
# with libFuzzer's coverage and AddressSanitizer, so that the JPEG target is guided through the
# decoder's own branches (the system's copy is uninstrumented). Fetched with apt from the
# release's deb-src archives through a private apt configuration under build/fuzz (the system's
# sources and lists are left alone), and built once into build/fuzz/libjpeg-turbo. Sets jpeg to
# the cmake arguments that make the fuzz build link it.
fuzz_libjpeg() {
  local root="$here/build/fuzz/libjpeg-turbo"
  local version codename
  version=$(dpkg-query -W -f='${Version}' libjpeg62-turbo-dev)
  if [ ! -f "$root/lib/libjpeg.a" ] || [ "$(cat "$root/version" 2>/dev/null)" != "$version" ]; then
    rm -rf "$root"
    mkdir -p "$root/apt/lists/partial" "$root/apt/cache/archives/partial" "$root/source" "$root/include" "$root/lib"
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    local mirror=${DEBIAN_MIRROR:-http://deb.debian.org}
    printf 'deb-src %s/debian %s main\ndeb-src %s/debian %s-updates main\ndeb-src %s/debian-security %s-security main\n' \
      "$mirror" "$codename" "$mirror" "$codename" "$mirror" "$codename" >"$root/apt/sources.list"
    local apt=(apt-get -qq -o Dir::Etc::SourceList="$root/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
               -o Dir::State::Lists="$root/apt/lists" -o Dir::Cache="$root/apt/cache" -o Debug::NoLocking=1
               -o APT::Sandbox::User="$(id -un)")
    "${apt[@]}" update
    (cd "$root/source" && "${apt[@]}" source --download-only "libjpeg62-turbo=$version" &&
      dpkg-source --no-check -x ./*.dsc tree)
    local flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -O1 -g"
    cmake -S "$root/source/tree" -B "$root/build" -G Ninja "${launcher[@]}" -DCMAKE_C_COMPILER=clang \
      -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$flags" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
      -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    cmake --build "$root/build" -j "$jobs" --target jpeg-static
    cp "$root/build/libjpeg.a" "$root/lib/"
    cp "$root/source/tree/"{jpeglib.h,jerror.h,jmorecfg.h} "$root/build/jconfig.h" "$root/include/"
    rm -rf "$root/apt" "$root/source" "$root/build"
    echo "$version" >"$root/version"
  fi
  jpeg=(-DJPEG_INCLUDE_DIR="$root/include" -DJPEG_LIBRARY="$root/lib/libjpeg.a")
}

case "$mode" in
  run)
    install_missing
    configure build/release -DCMAKE_BUILD_TYPE=Release
    cmake --build build/release -j "$jobs"
    exec build/release/src/app/quorvale "$@"
    ;;
  test)
    install_missing
    configure build/test -DCMAKE_BUILD_TYPE=Debug -DQUORVALE_SANITIZE=ON -DQUORVALE_WERROR=ON
    cmake --build build/test -j "$jobs"
    cd build/test
    exec ctest --output-on-failure -j "$jobs" "$@"
    ;;
  bench)
    install_missing
    configure build/bench -DCMAKE_BUILD_TYPE=Release -DQUORVALE_BENCH=ON
    cmake --build build/bench -j "$jobs"
    for b in build/bench/bench/bench_*; do
      if [ -f "$b" ] && [ -x "$b" ]; then "$b" "$@"; fi
    done
    build/bench/bench/roster_bench
    build/bench/bench/transfer_bench
    build/bench/bench/voice_bench
    build/bench/bench/server_load
    build/bench/bench/irc_bench
    ;;
  fuzz)
    # ./build.sh fuzz        runs every target for FUZZ_SECONDS (60) over its corpus; what it finds
    #                        goes to build/fuzz/corpus/<target>, artefacts (crash-*, leak-*,
    #                        timeout-*, oom-*) to build/fuzz/artifacts/<target>/
    # ./build.sh fuzz merge  minimises into fuzz/corpus/<target>/machine what build/fuzz/corpus and
    #                        the machine folder hold beyond the seeds and regressions (-merge=1)
    # FUZZ_TARGETS="fuzz_a fuzz_b" limits either to those targets. See fuzz/README.md.
    install_missing
    mkdir -p build/fuzz
    fuzz_libjpeg
    configure build/fuzz -DCMAKE_BUILD_TYPE=Debug -DQUORVALE_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${jpeg[@]}"
    cmake --build build/fuzz -j "$jobs"
    seconds=${FUZZ_SECONDS:-60}
    for f in build/fuzz/fuzz/fuzz_*; do
      if [ ! -f "$f" ] || [ ! -x "$f" ]; then continue; fi
      name=$(basename "$f")
      if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
      corpus="$here/fuzz/corpus/$name"
      found="$here/build/fuzz/corpus/$name"
      artifacts="$here/build/fuzz/artifacts/$name"
      mkdir -p "$found" "$artifacts" "$corpus/seeds" "$corpus/machine" "$corpus/regressions"
      options=(-max_len="$(fuzz_max_len "$name")" -artifact_prefix="$artifacts/")
      if [ "${1:-}" = merge ]; then
        # The seeds and regressions start the merged folder, so only what they do not reach is kept.
        merged=$(mktemp -d "$here/build/fuzz/merge.XXXXXX")
        cp "$corpus/seeds/." "$corpus/regressions/." "$merged/" -R
        "$f" "${options[@]}" -merge=1 "$merged" "$corpus/machine" "$found"
        rm -f "$corpus/machine/"*
        for input in "$merged"/*; do
          base=$(basename "$input")
          [ -e "$corpus/seeds/$base" ] || [ -e "$corpus/regressions/$base" ] || mv "$input" "$corpus/machine/"
        done
        rm -rf "$merged"
      else
        (cd "$artifacts" && "$f" "${options[@]}" -max_total_time="$seconds" \
          "$found" "$corpus/seeds" "$corpus/machine" "$corpus/regressions")
      fi
    done
    ;;
  demo)
    # A development aid: the demo IM server of tests/support on 127.0.0.1 (accounts alice, bob
    # and carol, password secret each, and the bot Bobby) and the client with a temporary
    # program folder that signs in to it. "./build.sh demo bob" (or carol) while a demo runs
    # starts another client on the same server; the server ends with the demo that started it.
    user=alice
    if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then user=$1; shift; fi
    case "$user" in
      *[!A-Za-z0-9_.]*) echo "demo: not a user name: $user" >&2; exit 2 ;;
    esac
    install_missing
    configure build/release -DCMAKE_BUILD_TYPE=Release
    cmake --build build/release -j "$jobs" --target quorvale quorvale_demo_server
    umask 077
    state="${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/quorvale-demo-$(id -u).server"
    irc_state="${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/quorvale-demo-$(id -u).irc"
    demo=$(mktemp -d "${TMPDIR:-/tmp}/quorvale-demo.XXXXXX")
    server_pid=
    irc_pid=
    cleanup() {
      if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        rm -f "$state"
      fi
      if [ -n "$irc_pid" ]; then
        kill "$irc_pid" 2>/dev/null || true
        wait "$irc_pid" 2>/dev/null || true
        rm -f "$irc_state"
      fi
      rm -rf "$demo"
    }
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    # A server a running demo started: its port and process, while it still answers.
    port=
    if [ -f "$state" ]; then
      read -r port running_pid <"$state" || true
      if ! kill -0 "${running_pid:-0}" 2>/dev/null || ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        port=
      fi
    fi
    if [ -n "$port" ]; then
      echo "Using the demo IM server of the demo already running, on 127.0.0.1:$port"
    else
      build/release/tests/support/quorvale_demo_server --watch-pid $$ >"$demo/server.log" 2>&1 &
      server_pid=$!
      for _ in $(seq 100); do
        port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$demo/server.log")
        [ -n "$port" ] && break
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
      done
      if [ -z "$port" ]; then
        echo "The demo server did not start:" >&2
        cat "$demo/server.log" >&2
        exit 1
      fi
      echo "$port $server_pid" >"$state.$$" && mv "$state.$$" "$state"
      echo "Demo IM server on 127.0.0.1:$port (log: $demo/server.log)"
      echo "Another client on it, from a second terminal: ./build.sh demo bob"
    fi
    # An IRC server on 127.0.0.1 too (ngircd, when installed), with the channel #demo, shared
    # with the demos started after this one like the IM server.
    irc_port=
    if [ -f "$irc_state" ]; then
      read -r irc_port running_pid <"$irc_state" || true
      if ! kill -0 "${running_pid:-0}" 2>/dev/null || ! (exec 3<>"/dev/tcp/127.0.0.1/$irc_port") 2>/dev/null; then
        irc_port=
      fi
    fi
    ngircd=$(command -v ngircd || true)
    [ -z "$ngircd" ] && [ -x /usr/sbin/ngircd ] && ngircd=/usr/sbin/ngircd
    if [ -z "$irc_port" ] && [ -n "$ngircd" ]; then
      # ngircd drops root for "nobody": its folder and configuration are readable by everyone.
      mkdir -m 755 "$demo/irc"
      for candidate in $(seq 16667 16699); do
        (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null || { irc_port=$candidate; break; }
      done
      cat >"$demo/irc/ngircd.conf" <<EOF_IRC
[Global]
Name = irc.quorvale.demo
Info = Quorvale demo IRC server
Listen = 127.0.0.1
Ports = $irc_port
MotdPhrase = "Quorvale demo IRC server: join #demo"
PidFile = $demo/irc/ngircd.pid
[Limits]
MaxConnectionsIP = 0
[Options]
DNS = no
Ident = no
PAM = no
[Channel]
Name = #demo
Topic = Quorvale demo channel
Modes = n
EOF_IRC
      chmod 644 "$demo/irc/ngircd.conf"
      "$ngircd" -n -f "$demo/irc/ngircd.conf" >"$demo/irc/ngircd.log" 2>&1 &
      irc_pid=$!
      for _ in $(seq 100); do
        grep -q "Now listening on \[127.0.0.1\]:$irc_port " "$demo/irc/ngircd.log" && break
        kill -0 "$irc_pid" 2>/dev/null || break
        sleep 0.1
      done
      if grep -q "Now listening on \[127.0.0.1\]:$irc_port " "$demo/irc/ngircd.log"; then
        echo "$irc_port $irc_pid" >"$irc_state.$$" && mv "$irc_state.$$" "$irc_state"
        echo "Demo IRC server on 127.0.0.1:$irc_port with the channel #demo"
      else
        echo "The demo IRC server did not start (the client runs without one):" >&2
        cat "$demo/irc/ngircd.log" >&2
        kill "$irc_pid" 2>/dev/null || true
        irc_pid= irc_port=
      fi
    elif [ -n "$irc_port" ]; then
      echo "Using the demo IRC server of the demo already running, on 127.0.0.1:$irc_port"
    fi
    mkdir "$demo/home"
    cp -R share/quorvale/. "$demo/home/"
    if [ -n "$irc_port" ]; then
      { printf '#demo\r\n'; cat share/quorvale/ircfav.lst; } >"$demo/home/ircfav.lst"
    fi
    digest=$(printf %s secret | md5sum | cut -d' ' -f1)
    # Direct connections on: each client on this machine takes the first free port of the list.
    awk -v port="$port" -v digest="$digest" -v user="$user" -v irc_port="$irc_port" '
      { cr = sub(/\r$/, "") }
      /^\[/ { section = tolower($0) }
      irc_port != "" && section == "[ircsettings]" && /^Nickname1=/ { $0 = "Nickname1=" user }
      irc_port != "" && section == "[ircsettings]" && /^Nickname2=/ { $0 = "Nickname2=" user "_" }
      irc_port != "" && section == "[ircsettings]" && /^RealName=/ { $0 = "RealName=" user }
      irc_port != "" && section == "[ircsettings]" && /^DefaultServer=/ { $0 = "DefaultServer=Demo" }
      irc_port != "" && /^\[IRCservers\]/ { printf "%s%s\nDemo=127.0.0.1|%s||%s\n", $0, (cr ? "\r" : ""), irc_port, (cr ? "\r" : ""); next }
      section == "[imservers]" && /^PrimaryHost=/ { $0 = "PrimaryHost=127.0.0.1" }
      section == "[imservers]" && /^PrimaryPort=/ { $0 = "PrimaryPort=" port }
      section == "[autologin]" && /^Enabled=/ { $0 = "Enabled=1" }
      section == "[autologin]" && /^Username=/ { $0 = "Username=" user }
      section == "[autologin]" && /^Password=/ { $0 = "Password=" digest }
      section == "[autologin]" && /^Invisible=/ { $0 = "Invisible=0" }
      section == "[peartopear]" && /^Ports=/ { $0 = "Ports=60423 60424 60425 60426 60427 60428" }
      section == "[peartopear]" && /^Accept=/ { $0 = "Accept=1" }
      { printf "%s%s\n", $0, (cr ? "\r" : "") }
    ' share/quorvale/Config.ini >"$demo/home/Config.ini"
    chmod 600 "$demo/home/Config.ini"
    # Voice chat needs a sound card. Without one (and without a PCM named in QUORVALE_PCM) the
    # demo's client records a minute of a tone from a file and plays what it hears into a file
    # of the demo folder, through ALSA's file plugin, so two demo clients can still talk.
    if [ -z "${QUORVALE_PCM:-}" ] && ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null \
        && [ -f /usr/share/alsa/alsa.conf ] && command -v sox >/dev/null; then
      case "$user" in alice) tone=440 ;; bob) tone=554 ;; *) tone=659 ;; esac
      sox -n -r 48000 -c 2 -b 8 -e unsigned-integer -t raw "$demo/voice-in.raw" synth 60 sine "$tone" vol 0.4
      cat >"$demo/voice-pcm.conf" <<EOF_PCM
pcm.quorvale_demo_voice {
    type asym
    playback.pcm { type file; slave.pcm null; file "$demo/voice-played.raw"; format raw }
    capture.pcm { type file; slave.pcm null; file "/dev/null"; infile "$demo/voice-in.raw"; format raw }
}
EOF_PCM
      export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$demo/voice-pcm.conf"
      export QUORVALE_PCM=quorvale_demo_voice
      echo "No sound card: voice chat records a $tone Hz tone and plays into $demo/voice-played.raw"
    fi
    echo "Signing in as $user, password secret"
    QUORVALE_HOME="$demo/home" build/release/src/app/quorvale "$@"
    ;;
  *)
    echo "usage: $0 run|test|bench|fuzz|demo [user]" >&2
    exit 2
    ;;
esac
