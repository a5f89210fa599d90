#pragma once
// libFuzzer flags a target sets for itself unless the command line gives them. Called from
// LLVMFuzzerInitialize, which libFuzzer runs before it reads its flags.
//
// The entropic schedule weighs every feature an input reaches, on every run. A target that
// reaches many thousands of them (the HTML parser with its layout, the GIF library from reading
// to writing, a whole client) spends most of its time there rather than in the code under test,
// and reaches less in the same time; such a target runs the plain schedule.
//
// A target that keeps a whole client (or a viewer) for the run holds allocations from one input to the next
// (caches, logs, what the event loop deletes later), so libFuzzer would scan the whole heap for
// leaks after almost every input; it leaves that to the leak check at exit (and to the replay
// test, which runs under the leak sanitizer).

#include <string_view>
#include <vector>

namespace fuzzing {

// Adds flag ("-name=value") unless the command line names it.
inline void DefaultFlag(int* argc, char*** argv, char* flag)
{
    const std::string_view name(flag, std::string_view(flag).find('=') + 1);
    for (int i = 1; i < *argc; ++i)
        if (std::string_view((*argv)[i]).rfind(name, 0) == 0)
            return;
    static std::vector<std::vector<char*>> kept;
    std::vector<char*>& args = kept.emplace_back(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}

inline void PlainScheduleUnlessAsked(int* argc, char*** argv)
{
    static char flag[] = "-entropic=0";
    DefaultFlag(argc, argv, flag);
}

// For the targets that keep what they made for the run (a whole client, a viewer and its
// caches): the plain schedule, no leak scan after each input.
inline void KeptStateFlagsUnlessAsked(int* argc, char*** argv)
{
    PlainScheduleUnlessAsked(argc, argv);
    static char flag[] = "-detect_leaks=0";
    DefaultFlag(argc, argv, flag);
}

} // namespace fuzzing
