#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

// Strict reading of the server's JSON records: a required text must be a JSON string, a list
// may be missing or null (empty) but is otherwise an array of objects. Anything else raises
// RecordFormatError, and the whole record that was being read fails with it.
class RecordFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace record_json {

// Throws unless `value` is a JSON object.
void requireObject(const nlohmann::json& value, const char* record);

// The string under `key` of an object; throws when it is missing, null or not a string.
QString requireString(const nlohmann::json& object, const char* key, const char* record);

// The object under `key`; throws when it is missing, null or not an object.
const nlohmann::json& requireObjectAt(const nlohmann::json& object, const char* key, const char* record);

// The array under `key`, or nullptr when the key is missing or null; throws for any other kind.
const nlohmann::json* optionalArray(const nlohmann::json& object, const char* key, const char* record);

// Reads every element of the array under `key` with `read` (each element must be an object),
// in order; a missing or null key gives an empty list.
template <typename List, typename Read>
List readList(const nlohmann::json& object, const char* key, const char* record, Read read)
{
    List list;
    const nlohmann::json* array = optionalArray(object, key, record);
    if (!array) return list;
    list.reserve(static_cast<qsizetype>(array->size()));
    for (const nlohmann::json& element : *array) list.push_back(read(element));
    return list;
}

inline QString toQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

} // namespace record_json
