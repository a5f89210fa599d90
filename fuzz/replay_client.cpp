// The shared library the replay programs link instead of each a copy of the client's static
// libraries (see CMakeLists.txt): its content comes whole from those archives, and this file only
// gives the library a source of its own.
namespace fuzzing {
[[maybe_unused]] constexpr int replayClient = 0;
} // namespace fuzzing
