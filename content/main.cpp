// korvel-content: writes the factory content into a repository (write ROOT), tells whether the
// files there are what the generator makes (compare ROOT), or renders and checks every sound in
// them (check ROOT).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "content/checks.h"
#include "content/generate.h"
#include "content/same_content.h"
#include "framework/core/files.h"

namespace {

// Returns 2, which keeps a wrong call apart from the 1 that a failed check, write or comparison
// gives.
int usage() {
    std::fprintf(stderr, "usage: korvel-content write ROOT | compare ROOT | check ROOT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    const std::string_view command = argv[1];
    const std::filesystem::path root = argv[2];
    // Handled before generate_content because checking works on the files under ROOT and needs no
    // fresh render of the content.
    if (command == "check") {
        std::vector<std::string> kit_failures;
        const auto checks = korvel::content::check_content(root, kit_failures);
        int failed = 0;
        for (const auto& c : checks) {
            std::printf("%s\n", korvel::content::report_line(c).c_str());
            // A sound marked `given` is still printed with its report line but does not count as
            // failed.
            failed += c.failures.empty() || c.given ? 0 : 1;
        }
        for (const auto& f : kit_failures) std::printf("FAIL %s\n", f.c_str());
        std::printf("%d of %zu sounds fail; %zu other failures\n", failed, checks.size(), kit_failures.size());
        return failed == 0 && kit_failures.empty() ? 0 : 1;
    }
    const auto files = korvel::content::generate_content();
    if (command == "write") {
        for (const auto& f : files) {
            const auto path = root / f.path;
            std::filesystem::create_directories(path.parent_path());
            // The first failed write ends the run; files written before it stay in place.
            if (auto ok = nimbo::write_file(path, f.bytes); !ok) {
                std::fprintf(stderr, "%s\n", ok.error().message.c_str());
                return 1;
            }
        }
        std::printf("wrote %zu files\n", files.size());
        return 0;
    }
    if (command == "compare") {
        int differ = 0;
        for (const auto& f : files) {
            const auto text = nimbo::read_file(root / f.path);
            // A file that cannot be read counts as different. The loop goes on after a mismatch so
            // that one run lists them all, but it visits only generated paths, so extra files
            // under ROOT go unnoticed.
            if (!text || !korvel::content::same_content(f.path, *text, f.bytes)) {
                std::printf("differs: %s\n", f.path.c_str());
                ++differ;
            }
        }
        return differ == 0 ? 0 : 1;
    }
    return usage();
}
