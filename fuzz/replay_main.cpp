// Replays inputs through a fuzz target's entry point without libFuzzer: every regular file under
// the folders (or the files) named on the command line, in name order, each read into a buffer
// of exactly its size, so that the sanitizers see a read past its end. Built with each target in
// the test build; CTest runs it over the target's corpus (seeds, machine inputs, regressions).
//
// A run that stops on a crash, a failed check or a sanitizer report names the input it was
// replaying before the process ends.
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

namespace fs = std::filesystem;

// The input being replayed, kept where a signal handler may read it.
char current[4096];

void writeCurrent()
{
    static const char prefix[] = "\nreplay: stopped on input ";
    [[maybe_unused]] auto a = write(2, prefix, sizeof prefix - 1);
    [[maybe_unused]] auto b = write(2, current, strnlen(current, sizeof current));
    [[maybe_unused]] auto c = write(2, "\n", 1);
}

void onSignal(int signal)
{
    writeCurrent();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::vector<fs::path> inputs(int argc, char** argv)
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path root(argv[i]);
        if (argv[i][0] == '-')
            continue; // a libFuzzer flag a target may have added
        if (fs::is_regular_file(root)) {
            files.push_back(root);
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<char> bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder-or-file...\n", argv[0]);
        return 2;
    }
    const std::vector<fs::path> files = inputs(argc, argv);
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(writeCurrent);
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        std::signal(signal, onSignal);
    for (const fs::path& file : files) {
        std::snprintf(current, sizeof current, "%s", file.c_str());
        const std::vector<char> content = bytes(file);
        // A buffer of exactly the input's size (an empty input still gets a valid pointer).
        const auto data = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(content.size(), 1));
        std::copy(content.begin(), content.end(), data.get());
        LLVMFuzzerTestOneInput(data.get(), content.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return files.empty() ? 1 : 0;
}
