#pragma once
// The fields of the page's requests, read in one place: a POST body is exactly one JSON object
// holding only the fields its route knows, a query holds the parameters its route reads, and
// each field is checked against what it takes.
// Every refusal is one line that names the field ("cell wants a whole number from 0 to 8"); a
// number beyond a double is refused the same way, never as a failure of the server.

#include <initializer_list>
#include <string>
#include <vector>

#include "learning/Learning.h"
#include "service/TrainLoop.h"
#include "tools/serve/Http.h"
#include "tools/serve/Json.h"

namespace serve {

// A refusal, or empty when the field is absent or fine.
using Mistake = std::string;

// Reads `text` into `body`: an empty text is {}; otherwise one JSON object and nothing after
// it but blanks, with no NUL byte and no field outside `known`. A field whose number is beyond
// a double is kept as null, so that its own check refuses it by name.
Mistake readBody(const std::string& text, std::initializer_list<const char*> known, Json& body);

// A whole number from `low` to `high`; `required` refuses a body without it.
Mistake wholeField(const Json& body, const char* name, long long low, long long high,
                   long long& value, bool required = false);
// A learning parameter as the tools take it (learning::acceptable).
Mistake learningField(const Json& body, const char* name, learning::Parameter parameter,
                      float& value);
// One of `words`.
Mistake wordField(const Json& body, const char* name, const std::vector<std::string>& words,
                  std::string& value);
Mistake boolField(const Json& body, const char* name, bool& value);
// A share from 0 to 1.
Mistake shareField(const Json& body, const char* name, float& value);
// A training run's learner and opponent, as train reads them (service/TrainLoop.h).
Mistake learnerField(const Json& body, trainloop::Settings& settings);
Mistake opponentField(const Json& body, trainloop::Settings& settings);

// The query's board id, which must be given.
Mistake boardParam(const Request& request, unsigned int& id);
// The query's sign to move, X (1) or O (2); 0 when it is not given.
Mistake moverParam(const Request& request, int& sign);

// The first problem of `problems`, or empty.
Mistake firstOf(std::initializer_list<Mistake> problems);

}  // namespace serve
