/*
 * Lays out the tool's help. CLI11 calls the overridden make_ methods while it prints a command's
 * help; make_option joins the option's name, the word for its value from make_option_opts and its
 * description, and running text goes through wrap. kWidth and kColumn set the layout of option
 * lists and paragraphs alike.
 */
#include "tools/common/Help.h"

#include <sstream>

namespace help {

std::string wrap(const std::string& text, std::size_t width, std::size_t indent,
                 std::size_t margin) {
    std::string out;
    std::istringstream paragraphs(text);
    std::string paragraph;
    bool firstLine = true;
    while (std::getline(paragraphs, paragraph)) {
        std::istringstream words(paragraph);
        std::string word, line;
        const auto flush = [&] {
            out += (firstLine ? "" : std::string(margin + indent, ' ')) + line + "\n";
            firstLine = false;
            line.clear();
        };
        while (words >> word) {
            // `indent` must not exceed `width`: the difference is unsigned and would wrap round to
            // a huge room.
            const std::size_t room = width - (firstLine ? 0 : indent);
            // The 1 is the blank before the word. A word longer than the room is not split; it
            // gets a line to itself and sticks out.
            if (!line.empty() && line.size() + 1 + word.size() > room) flush();
            line += (line.empty() ? "" : " ") + word;
        }
        // Runs for a paragraph without words too, which is how an empty line in the text survives.
        flush();
    }
    return out;
}

Formatter::Formatter() {
    column_width(kColumn);
    label("REQUIRED", "");
}

std::string Formatter::make_option_opts(const CLI::Option* option) const {
    // A flag takes no value, so nothing follows its name.
    if (option->get_type_size() == 0) return "";
    std::string type = option->get_type_name();
    // The C++ type says nothing to a user; a set of choices and a chosen name do.
    for (const char* generic : {"TEXT", "FLOAT", "UINT", "INT"}) {
        const std::string prefix = std::string(generic) + ":";
        if (type == generic) type.clear();
        if (type.compare(0, prefix.size(), prefix) == 0) type.erase(0, prefix.size());
    }
    std::string opts = type.empty() ? "" : " " + type;
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size) opts += " ...";
    return opts;
}

std::string Formatter::make_option(const CLI::Option* option, bool positional) const {
    const std::string left = "  " + make_option_name(option, positional) + make_option_opts(option);
    const std::string description = make_option_desc(option);
    if (description.empty()) return left + "\n";
    // A long name takes a line of its own; the description starts at the column either way.
    const std::string lead = left.size() + 1 > kColumn
                                 ? left + "\n" + std::string(kColumn, ' ')
                                 : left + std::string(kColumn - left.size(), ' ');
    // The description has 80 - 30 = 50 columns, and its later lines are shifted by 30. A left part
    // of 29 characters still shares its line, with one blank between; one of 30 does not.
    return lead + wrap(description, kWidth - kColumn, 0, kColumn);
}

std::string Formatter::make_description(const CLI::App* app) const {
    const std::string description = app->get_description();
    return description.empty() ? "" : wrap(description, kWidth);
}

std::string Formatter::make_footer(const CLI::App* app) const {
    const std::string footer = app->get_footer();
    return footer.empty() ? "" : wrap(footer, kWidth);
}

std::string exitStatuses(const std::string& statuses) {
    return "Exit status: " + statuses + ", 2 bad usage, 128+N when stopped by signal N.";
}

}  // namespace help
