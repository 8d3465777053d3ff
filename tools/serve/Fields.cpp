/*
 * Turns a request's body and query into checked values. readBody comes first: it yields an object
 * with known names only, which the body checks then read field by field, each returning an empty
 * string or a one-line refusal and writing its value through a reference. An absent body field
 * leaves the caller's default untouched, so defaults are set beforehand; of these checks, only
 * wholeField can insist on presence. After a refusal an output may already be overwritten and must
 * not be used.
 */
#include "tools/serve/Fields.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/Numbers.h"
#include "board/StdState.h"
#include "service/Words.h"

namespace serve {

namespace {

// Follows a parse for the name of the top-level field being read, and notes a number beyond a
// double, which the library refuses as an error of its own kind.
class FieldTracker : public nlohmann::json_sax<Json> {
public:
    // Values are passed over, since only depth and key names matter here; returning true lets the
    // parse go on.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        // Only the outermost value decides: in [{"a":1}] the object opens at depth 1, so the flag
        // stays false.
        object = object || depth == 0;
        ++depth;
        return true;
    }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth;
        return true;
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool key(string_t& name) override {
        // Nested keys are skipped, so a number too large deep inside a field is reported under the
        // top-level name.
        if (depth == 1) field = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const Json::exception& error) override {
        // 406: a number the library cannot hold.
        overflow = error.id == 406 && depth >= 1;
        return false;
    }

    int depth = 0;
    bool object = false;  // the body is an object
    std::string field;
    bool overflow = false;
};

// The library's message without its "[json.exception.parse_error.101] " tag.
std::string untagged(const std::string& what) {
    const std::size_t tag = what.find("] ");
    return tag == std::string::npos ? what : what.substr(tag + 2);
}

}  // namespace

Mistake readBody(const std::string& text, std::initializer_list<const char*> known, Json& body) {
    body = Json::object();
    if (text.empty()) return "";
    if (text.find('\0') != std::string::npos) return "the body holds a NUL byte";
    FieldTracker tracker;
    // This pass builds no value. Text that fails for a reason other than overflow is parsed again
    // below, to get the library's message from its exception.
    if (!Json::sax_parse(text, &tracker)) {
        if (!tracker.overflow) {
            try {
                body = Json::parse(text);
            } catch (const Json::exception& e) {
                return "the body is not JSON: " + untagged(e.what());
            }
            return "the body is not JSON";
        }
        if (!tracker.object) return "the body must be a JSON object";
        // The parse stopped at the number, so the body holds this field alone: {"cell":1e999}
        // becomes {"cell":null}, which wholeField then refuses by name.
        body[tracker.field] = nullptr;
    } else {
        body = Json::parse(text);
        if (!body.is_object()) return "the body must be a JSON object";
    }
    for (const auto& field : body.items()) {
        bool ours = false;
        for (const char* name : known) ours = ours || field.key() == name;
        if (!ours) return "unknown field " + quoted(field.key());
    }
    return "";
}

Mistake wholeField(const Json& body, const char* name, long long low, long long high,
                   long long& value, bool required) {
    Mistake want = std::string(name) + " wants a whole number from " + std::to_string(low) +
                   " to " + std::to_string(high);
    if (!body.contains(name)) return required ? want : "";
    const Json& field = body[name];
    // Unsigned is tested first because the library counts unsigned values as integers too.
    // Comparing before the cast keeps a number beyond long long from wrapping to a negative one;
    // this relies on high not being negative. A value such as 8.0 is stored as a float and
    // refused.
    if (field.is_number_unsigned()) {
        const auto number = field.get<unsigned long long>();
        if (number > static_cast<unsigned long long>(high)) return want;
        value = static_cast<long long>(number);
    } else if (field.is_number_integer()) {
        value = field.get<long long>();
    } else {
        return want;
    }
    return value < low || value > high ? want : "";
}

Mistake learningField(const Json& body, const char* name, learning::Parameter parameter,
                      float& value) {
    if (!body.contains(name)) return "";
    const Json& field = body[name];
    Mistake want = std::string(name) + " wants " + words::learningRange(parameter);
    if (!field.is_number()) return want;
    const double number = field.get<double>();
    // The range is tested as a double because narrowing a value no float can hold is undefined;
    // the parameter's own rule is then applied to the float that will really be used.
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        return want;
    }
    value = static_cast<float>(number);
    return learning::acceptableAsGiven(parameter, value) ? "" : want;
}

Mistake wordField(const Json& body, const char* name, const std::vector<std::string>& words,
                  std::string& value) {
    if (!body.contains(name)) return "";
    std::string choices;
    bool known = false;
    const Json& field = body[name];
    // The loop runs on after a match because it also builds the list of choices for the refusal.
    for (const std::string& word : words) {
        choices += choices.empty() ? "" : ", ";
        choices += word;
        known = known || (field.is_string() && field.get<std::string>() == word);
    }
    if (!known) return std::string(name) + " wants one of " + choices;
    value = field.get<std::string>();
    return "";
}

Mistake boolField(const Json& body, const char* name, bool& value) {
    if (!body.contains(name)) return "";
    if (!body[name].is_boolean()) return std::string(name) + " wants true or false";
    value = body[name].get<bool>();
    return "";
}

Mistake shareField(const Json& body, const char* name, float& value) {
    if (!body.contains(name)) return "";
    const Json& field = body[name];
    // Anything but a number becomes -1 and so falls to the same refusal; the negated test would
    // also catch a NaN.
    const double number = field.is_number() ? field.get<double>() : -1;
    if (!(number >= 0 && number <= 1)) return std::string(name) + " wants a share from 0 to 1";
    value = static_cast<float>(number);
    return "";
}

Mistake learnerField(const Json& body, trainloop::Settings& s) {
    if (!body.contains("learner")) return "";
    const Json& field = body["learner"];
    if (!field.is_string() || !trainloop::readLearner(field.get<std::string>(), s)) {
        return "learner wants one of q, sarsa";
    }
    return "";
}

Mistake opponentField(const Json& body, trainloop::Settings& s) {
    if (!body.contains("opponent")) return "";
    const Json& field = body["opponent"];
    Mistake want = std::string("opponent wants ") + trainloop::kOpponentWords;
    if (!field.is_string()) return want;
    const std::string text = field.get<std::string>();
    if (!trainloop::readOpponent(text, s)) return want + ", not " + quoted(text);
    return "";
}

Mistake boardParam(const Request& request, unsigned int& id) {
    const std::string text = request.param("board");
    // The id is compared only once the text has parsed, so a failed parse never lets a leftover
    // value decide.
    if (!numbers::parseNineDigits(text, id) || id >= board::kBoardIds) {
        return "board wants a board id from 0 to " + std::to_string(board::kLastBoardId) +
               ", not " + quoted(text);
    }
    return "";
}

Mistake moverParam(const Request& request, int& sign) {
    const std::string mover = request.param("toMove");
    // Case matters: "x" gives 0 and is refused below, while an empty text gives 0 and passes.
    sign = mover == "X" ? 1 : mover == "O" ? 2 : 0;
    if (!mover.empty() && sign == 0) return "toMove wants X or O, not " + quoted(mover);
    return "";
}

// The checks passed in have all run before this picks one, so the order of the list decides which
// refusal is told, and fields after a refused one have still been written.
Mistake firstOf(std::initializer_list<Mistake> problems) {
    for (const Mistake& p : problems) {
        if (!p.empty()) return p;
    }
    return "";
}

}  // namespace serve
