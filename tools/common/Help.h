#pragma once
// One help style for every command of trisolo-tools: CLI11's layout, set once on the tool,
// with every line within 80 columns (descriptions and footers wrapped at word boundaries) and
// option values named by what they hold (FILE, N, A) rather than by their C++ type.

#include <CLI/CLI.hpp>
#include <string>

namespace help {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kColumn = 30;  // where an option's description starts

// `text` wrapped at word boundaries to lines of at most `width` columns of text, every line but
// the first indented by `indent` spaces and the whole block but its first line shifted right by
// `margin` (for a description that starts at a column); the text's own line breaks are kept.
std::string wrap(const std::string& text, std::size_t width, std::size_t indent = 0,
                 std::size_t margin = 0);

class Formatter : public CLI::Formatter {
public:
    Formatter();
    std::string make_option(const CLI::Option* option, bool positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_footer(const CLI::App* app) const override;
};

// The last paragraph of a command's help: "Exit status: ..." from `statuses`, with the
// statuses every command shares (2 bad usage; 128+N after signal N) added.
std::string exitStatuses(const std::string& statuses);

}  // namespace help
