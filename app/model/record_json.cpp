/*
 * Checks the shape of parsed JSON values and turns a mismatch into a RecordFormatError whose text
 * begins with the name of the record, as in Playlist: "Name" is missing.
 */
#include "model/record_json.h"

namespace record_json {

namespace {
[[noreturn]] void fail(const char* record, const std::string& what)
{
    throw RecordFormatError(std::string(record) + ": " + what);
}

// The pointer leads into `object` and holds only while that object lives unchanged. find() gives
// end() for a value that is not an object, so without a requireObject() first such a value is
// reported as a missing key.
const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
} // namespace

void requireObject(const nlohmann::json& value, const char* record)
{
    if (!value.is_object()) fail(record, std::string("expected an object, got ") + value.type_name());
}

QString requireString(const nlohmann::json& object, const char* key, const char* record)
{
    const nlohmann::json* value = member(object, key);
    // Null does not count as missing: it passes this test and fails the next one with "got null".
    if (!value) fail(record, std::string("\"") + key + "\" is missing");
    if (!value->is_string()) fail(record, std::string("\"") + key + "\" must be a string, got " + value->type_name());
    return toQString(value->get_ref<const std::string&>());
}

const nlohmann::json& requireObjectAt(const nlohmann::json& object, const char* key, const char* record)
{
    const nlohmann::json* value = member(object, key);
    if (!value) fail(record, std::string("\"") + key + "\" is missing");
    if (!value->is_object()) fail(record, std::string("\"") + key + "\" must be an object, got " + value->type_name());
    return *value;
}

const nlohmann::json* optionalArray(const nlohmann::json& object, const char* key, const char* record)
{
    const nlohmann::json* value = member(object, key);
    if (!value || value->is_null()) return nullptr;
    if (!value->is_array()) fail(record, std::string("\"") + key + "\" must be a list, got " + value->type_name());
    return value;
}

} // namespace record_json
