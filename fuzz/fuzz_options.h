#pragma once
// libFuzzer's entropic schedule weighs every feature an input reaches, on every run. A target
// that reaches many thousands of them (the HTML parser with its layout, the GIF library from
// reading to writing) spends most of its time there rather than in the code under test, and
// reaches less in the same time; such a target runs the plain schedule unless the command line
// asks for one. Called from LLVMFuzzerInitialize, which libFuzzer runs before it reads its flags.

#include <string_view>
#include <vector>

namespace fuzzing {

inline void PlainScheduleUnlessAsked(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::string_view((*argv)[i]).rfind("-entropic=", 0) == 0)
            return;
    static char flag[] = "-entropic=0";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}

} // namespace fuzzing
