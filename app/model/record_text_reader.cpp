/*
 * Reads a playlist folder tree or a single playlist straight from JSON text into records, in one
 * pass and without a document in between. A cursor moves over the bytes; the methods that read a
 * value start on its first byte and leave the cursor just behind it. The record methods pass their
 * keys to text(), list() and nested(), which note shape faults in field holders instead of
 * throwing, while skipValue() checks what no record uses. The holders are emptied only after the
 * closing brace, and document() holds a shape fault back to the end, so a syntax error is reported
 * first.
 */
#include "model/record_text_reader.h"

#include "model/record_json.h"

#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

namespace {

constexpr int kMaxDepth = 512; // as parseJsonBody

// Bytes that stand for themselves inside a string: printable ASCII but '"' and '\\'.
constexpr auto kPlainByte = [] {
    std::array<bool, 256> plain{};
    // 0x7F counts as plain, since JSON bars only control bytes below 0x20. Bytes from 0x80 up stay
    // false, which sends them to utf8Sequence().
    for (int c = 0x20; c < 0x80; ++c) plain[size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

std::string quoted(const char* key) { return std::string("\"") + key + '"'; }

// A text field of a record as the last occurrence of its key left it.
struct TextField {
    // Set by a value of the wrong type too, so {"ID": null} is reported as "got null" and not as
    // missing.
    bool present = false;
    const char* wrongType = nullptr; // the JSON type of a value that is not a string
    QString value;

    // Moves the text out, so it is good for one call, made once the whole object has been read.
    QString take(const char* record, const char* key)
    {
        if (!present) throw RecordFormatError(std::string(record) + ": " + quoted(key) + " is missing");
        if (wrongType)
            throw RecordFormatError(std::string(record) + ": " + quoted(key) + " must be a string, got " + wrongType);
        return std::move(value);
    }
};

// A list field: its records, or the first fault found in it (kept until the record ends, as
// a later occurrence of the key replaces the whole list).
template <typename T>
struct ListField {
    QList<T> items;
    std::optional<RecordFormatError> fault;

    QList<T> take()
    {
        if (fault) throw *fault;
        return std::move(items);
    }
};

// A nested object that must be present (the song's "Album" and its "Artist").
struct ObjectField {
    bool present = false;
    const char* wrongType = nullptr;

    void check(const char* record, const char* key) const
    {
        if (!present) throw RecordFormatError(std::string(record) + ": " + quoted(key) + " is missing");
        if (wrongType)
            throw RecordFormatError(std::string(record) + ": " + quoted(key) + " must be an object, got " + wrongType);
    }
};

// Keeps pointers into the text, which must outlive the reader. One reader serves one document: a
// syntax error leaves the depth, the scratch lists and the parent folder as they were at that
// point.
class Reader {
public:
    explicit Reader(QByteArrayView text) : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size())
    {
        // A UTF-8 byte order mark is passed over. m_begin stays before it, so the offsets in
        // messages count its three bytes.
        if (m_end - m_p >= 3 && uchar(m_p[0]) == 0xEF && uchar(m_p[1]) == 0xBB && uchar(m_p[2]) == 0xBF) m_p += 3;
    }

    // One whole document holding one record. A shape fault is raised only once the text is
    // known to be JSON, as the document reader would parse it first.
    template <typename Ptr>
    Ptr document(const char* record, Ptr (Reader::*read)())
    {
        skipWs();
        Ptr result;
        std::exception_ptr fault;
        // Text that is empty or only whitespace fails here, as peek() finds the end.
        if (peek() == '{') {
            try {
                // A RecordFormatError leaves read() only after the closing brace of the record, so
                // the cursor already stands where the check of the remaining text goes on.
                result = (this->*read)();
            } catch (const RecordFormatError&) {
                fault = std::current_exception();
            }
        } else {
            const char* type = typeAt();
            skipValue();
            fault =
                std::make_exception_ptr(RecordFormatError(std::string(record) + ": expected an object, got " + type));
        }
        skipWs();
        // A NUL byte ends the text, as it does for the document parser.
        if (m_p != m_end && *m_p != '\0') fail("unexpected text after the value");
        if (fault) std::rethrow_exception(fault);
        return result;
    }

    PlaylistFolderPtr folder()
    {
        TextField id, name;
        std::string_view idText; // as written, when it holds no escapes
        ListField<PlaylistFolderPtr> folders;
        ListField<PlaylistPtr> playlists;
        object([&](std::string_view key) {
            if (key == "ID") idText = text(id);
            else if (key == "Name") text(name);
            else if (key == "Folders") list(folders, "PlaylistFolder", "Folders", "PlaylistFolder", &Reader::folder);
            else if (key == "Playlists") {
                // The playlists of a folder usually name it as their folder: they share its text.
                const ParentFolder outer = m_parent;
                // id.value is a local that id.take() empties later, so the pointer is good only
                // during this list, and m_parent is put back right after it. When "ID" comes after
                // "Playlists", is written with escapes or is not a string, idText.data() is null
                // and nothing is shared.
                m_parent = {idText.data() ? &id.value : nullptr, idText};
                list(playlists, "PlaylistFolder", "Playlists", "Playlist", &Reader::playlist);
                m_parent = outer;
            } else skipValue();
        });
        return std::make_shared<const PlaylistFolder>(
            id.take("PlaylistFolder", "ID"), name.take("PlaylistFolder", "Name"), folders.take(), playlists.take());
    }

    PlaylistPtr playlist()
    {
        TextField id, name;
        std::optional<QString> folderId;
        const char* folderIdWrongType = nullptr;
        ListField<SongPtr> songs;
        object([&](std::string_view key) {
            if (key == "ID") text(id);
            else if (key == "Name") text(name);
            else if (key == "Songs") list(songs, "Playlist", "Songs", "Song", &Reader::song);
            else if (key == "PlaylistFolderID") {
                // Forgets an earlier occurrence of the key, so that the last one decides.
                folderId.reset();
                folderIdWrongType = nullptr;
                if (peek() == '"') {
                    const Span span = scanString();
                    // Comparing the raw bytes is exact because neither text holds escapes. On a
                    // match the QString is copied, which shares its buffer: a folder whose 200
                    // playlists all name it holds one id text instead of 201.
                    if (m_parent.id && !span.escaped &&
                        m_parent.text == std::string_view(span.begin, size_t(span.end - span.begin)))
                        folderId = *m_parent.id;
                    else folderId = toQString(span);
                } else if (peek() == 'n') skipValue();
                else {
                    folderIdWrongType = typeAt();
                    skipValue();
                }
            } else skipValue();
        });
        // Checked ahead of the other fields, as Playlist::fromJson does.
        if (folderIdWrongType)
            throw RecordFormatError(std::string("Playlist: \"PlaylistFolderID\" must be a string or null, got ") +
                                    folderIdWrongType);
        return std::make_shared<const Playlist>(id.take("Playlist", "ID"), name.take("Playlist", "Name"),
                                                std::move(folderId), songs.take());
    }

    SongPtr song()
    {
        TextField id, title, albumId, albumTitle, artistName;
        ObjectField album, artist;
        ListField<RemoteFilePtr> files;
        object([&](std::string_view key) {
            if (key == "ID") text(id);
            else if (key == "Title") text(title);
            else if (key == "SongFiles") list(files, "Song", "SongFiles", "RemoteFile", &Reader::file);
            else if (key == "Album") {
                // A later "Album" replaces the whole album.
                album = {};
                // Without these resets a second "Album" that lacks an "Artist" would silently keep
                // the artist of the first one.
                artist = {};
                albumId = {};
                albumTitle = {};
                artistName = {};
                nested(album, [&](std::string_view albumKey) {
                    if (albumKey == "ID") text(albumId);
                    else if (albumKey == "Title") text(albumTitle);
                    else if (albumKey == "Artist") {
                        artist = {};
                        artistName = {};
                        nested(artist, [&](std::string_view artistKey) {
                            if (artistKey == "Name") text(artistName);
                            else skipValue();
                        });
                    } else skipValue();
                });
            } else skipValue();
        });
        // The album is checked first: when it is missing its artist is missing too, and the
        // message has to name the outer key.
        album.check("Song", "Album");
        artist.check("Song album", "Artist");
        return std::make_shared<const Song>(
            id.take("Song", "ID"), title.take("Song", "Title"), artistName.take("Song artist", "Name"),
            albumTitle.take("Song album", "Title"), albumId.take("Song album", "ID"), files.take());
    }

    RemoteFilePtr file()
    {
        TextField id, format;
        object([&](std::string_view key) {
            if (key == "ID") text(id);
            else if (key == "Format") text(format);
            else skipValue();
        });
        return std::make_shared<const RemoteFile>(id.take("RemoteFile", "ID"), format.take("RemoteFile", "Format"));
    }

private:
    [[noreturn]] void fail(const char* what) const
    {
        // The offset counts bytes from the start of the text, not characters.
        throw JsonSyntaxError("Invalid JSON at offset " + std::to_string(m_p - m_begin) + ": " + what);
    }

    char peek() const
    {
        // Going through here lets callers look at the next byte without testing for the end
        // themselves.
        if (m_p == m_end) fail("unexpected end of the text");
        return *m_p;
    }

    void skipWs()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
    }

    void enter()
    {
        // Bounds the call stack, since a level of nesting costs a recursion. Level 512 is still
        // read, level 513 fails.
        if (++m_depth > kMaxDepth) fail("nested too deeply");
    }

    // The JSON type of the value that starts here, named as the document reader names it.
    const char* typeAt() const
    {
        // Only the first byte is looked at, so a stray x passes for a number. The callers run
        // skipValue() next, which rejects it as a syntax error before the name can reach a
        // message.
        switch (peek()) {
        case '{': return "object";
        case '[': return "array";
        case '"': return "string";
        case 't':
        case 'f': return "boolean";
        case 'n': return "null";
        default: return "number";
        }
    }

    void expect(char c, const char* what)
    {
        if (peek() != c) fail(what);
        ++m_p;
    }

    // The members of the object or the elements of the array that starts here, each handed to
    // onItem, which reads it; `close` ends the sequence.
    template <typename OnItem>
    void sequence(char close, const char* expected, OnItem&& onItem)
    {
        // The count goes up here and down on both normal ways out, so it is back at its old value
        // when the caller continues; list() depends on that to pick its vector.
        enter();
        ++m_p; // '{' or '['
        skipWs();
        if (peek() == close) {
            ++m_p;
            --m_depth;
            return;
        }
        for (;;) {
            onItem();
            skipWs();
            if (peek() == ',') {
                // After a comma an item has to follow: in [1,] the next onItem() meets the ']' and
                // fails.
                ++m_p;
                skipWs();
                continue;
            }
            expect(close, expected);
            --m_depth;
            return;
        }
    }

    // Reads the object that starts here, handing each key to onKey, which reads its value.
    template <typename OnKey>
    void object(OnKey&& onKey)
    {
        sequence('}', "expected ',' or '}'", [&] {
            if (peek() != '"') fail("expected a key");
            // The view may point into m_key, which the next escaped key overwrites, so onKey must
            // finish comparing the key before it reads the value.
            const std::string_view key = keyString();
            skipWs();
            expect(':', "expected ':'");
            skipWs();
            onKey(key);
        });
    }

    // Reads the array that starts here, handing each element to onElement, which reads it.
    template <typename OnElement>
    void array(OnElement&& onElement)
    {
        sequence(']', "expected ',' or ']'", onElement);
    }

    // Reads a text field; returns the string as written when it holds no escapes.
    std::string_view text(TextField& field)
    {
        // The last occurrence wins entirely: in {"ID": 5, "ID": "a"} the wrong type is forgotten,
        // and in the reverse order the text is.
        field.present = true;
        if (peek() == '"') {
            const Span span = scanString();
            field.value = toQString(span);
            field.wrongType = nullptr;
            if (!span.escaped) return std::string_view(span.begin, size_t(span.end - span.begin));
        } else {
            field.wrongType = typeAt();
            field.value.clear();
            skipValue();
        }
        // The data() of this view is null, whereas an empty string in the text gives a view of
        // length 0 that points at its closing quote. folder() relies on the difference.
        return {};
    }

    template <typename OnKey>
    void nested(ObjectField& field, OnKey&& onKey)
    {
        // An earlier wrongType is not cleared here, so the caller resets the holder before the
        // call.
        field.present = true;
        if (peek() == '{') {
            object(onKey);
        } else {
            field.wrongType = typeAt();
            skipValue();
        }
    }

    template <typename T>
    void list(ListField<T>& field, const char* record, const char* key, const char* elementRecord, T (Reader::*read)())
    {
        field.items.clear();
        field.fault.reset();
        if (peek() == 'n') { // null: an empty list
            skipValue();
            return;
        }
        if (peek() != '[') {
            field.fault.emplace(std::string(record) + ": " + quoted(key) + " must be a list, got " + typeAt());
            skipValue();
            return;
        }
        // Elements gather in a vector kept for this depth, so each list is allocated once.
        std::vector<T>& items = scratch<T>();
        array([&] {
            // After a fault the other elements are still checked as JSON, but no more records are
            // built from them.
            if (field.fault) {
                skipValue();
            } else if (peek() != '{') {
                field.fault.emplace(std::string(elementRecord) + ": expected an object, got " + typeAt());
                skipValue();
            } else {
                try {
                    // This may run list() again for the same T, as folders do, but two levels
                    // deeper: the root's sub-folders gather in slot 1 and their own sub-folders in
                    // slot 3, so `items` is left alone.
                    items.push_back((this->*read)());
                } catch (const RecordFormatError& e) {
                    field.fault.emplace(e); // the element was read to its end
                }
            }
        });
        // Moving hands the shared pointers over without touching their counts. A list with a fault
        // stays empty.
        if (!field.fault)
            field.items = QList<T>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        // Drops what a faulty list had gathered, and keeps the capacity for the next list at this
        // depth.
        items.clear();
    }

    template <typename T>
    std::vector<T>& scratch()
    {
        // In a deque, adding slots at the end leaves references to the earlier ones valid. list()
        // holds such a reference while nested lists add slots, which a vector of vectors would
        // break.
        std::deque<std::vector<T>>& pool = std::get<std::deque<std::vector<T>>>(m_scratch);
        while (pool.size() <= size_t(m_depth)) pool.emplace_back();
        pool[size_t(m_depth)].clear();
        return pool[size_t(m_depth)];
    }

    // Any value, checked and passed over.
    void skipValue()
    {
        // Uses the same object() and array() as the records do, so depth, strings and numbers are
        // checked in unused members as well.
        switch (peek()) {
        case '{': object([this](std::string_view) { skipValue(); }); return;
        case '[': array([this] { skipValue(); }); return;
        case '"': scanString(); return;
        case 't': literal("true"); return;
        case 'f': literal("false"); return;
        case 'n': literal("null"); return;
        default: number(); return;
        }
    }

    void literal(const char* word)
    {
        const size_t n = std::strlen(word);
        // The length is tested first so that memcmp stays inside the text. What follows the word
        // is left to the caller, which fails at the x of nullx.
        if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) fail("invalid literal");
        m_p += n;
    }

    void number()
    {
        const char* start = m_p;
        const auto digit = [this] { return m_p != m_end && *m_p >= '0' && *m_p <= '9'; };
        if (m_p != m_end && *m_p == '-') ++m_p;
        if (!digit()) fail("invalid value");
        // A leading zero stands alone: 01 stops after the 0, and the caller then fails on the 1.
        if (*m_p == '0') ++m_p;
        else
            while (digit()) ++m_p;
        const char* intEnd = m_p;
        bool simple = true;
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (!digit()) fail("invalid number");
            while (digit()) ++m_p;
            simple = false;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
            if (!digit()) fail("invalid number");
            while (digit()) ++m_p;
            simple = false;
        }
        // Integers that fit 64 bits are exact; anything else is a double, which must be finite.
        if (simple && intEnd - start <= 18) return;
        double value = 0;
        const auto result = std::from_chars(start, m_p, value);
        // from_chars gives the same error for too large and too small. 1e400 has magnitude 400 and
        // fails; 1e-400 has -400 and passes.
        if (result.ec == std::errc::result_out_of_range && magnitude(start, m_p) > 0) fail("number overflow");
    }

    // The decimal exponent of the number's first significant digit (a large positive value
    // means the number is too big, a large negative one that it is merely tiny).
    static long magnitude(const char* start, const char* end)
    {
        // In 12.5e3 the two digits before the point give position 1, and the exponent makes it 4,
        // as in 1.25e4. In 0.00123e5 the two zeros after the point give -3, and the exponent makes
        // it 2, as in 1.23e2.
        const char* p = start;
        if (*p == '-') ++p;
        long digitsBeforePoint = 0;
        long position = 0; // of the first significant digit, relative to the point
        bool found = false;
        for (; p != end && *p >= '0' && *p <= '9'; ++p) {
            if (!found && *p != '0') {
                found = true;
                position = 0;
            }
            if (found) ++digitsBeforePoint;
        }
        if (found) position = digitsBeforePoint - 1;
        if (p != end && *p == '.') {
            long zeros = 0;
            for (++p; p != end && *p >= '0' && *p <= '9'; ++p) {
                if (!found) {
                    if (*p == '0') ++zeros;
                    else {
                        found = true;
                        position = -(zeros + 1);
                    }
                }
            }
        }
        long exponent = 0;
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            bool negative = false;
            if (*p == '+' || *p == '-') negative = *p++ == '-';
            // The cap keeps a long run of exponent digits from overflowing the long.
            for (; p != end; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 100000L);
            if (negative) exponent = -exponent;
        }
        // A number of zeros only, such as 0e999, has no significant digit; -1 keeps it from
        // counting as too big.
        return found ? position + exponent : -1;
    }

    // The string that starts here, checked; m_p ends after its closing quote. Returns whether
    // it holds escapes, and where its contents lie.
    struct Span {
        const char* begin;
        const char* end;
        bool escaped;
    };
    Span scanString()
    {
        // Nothing is copied during the scan. Escapes are only checked now and are decoded later by
        // unescape(), if the text is wanted at all.
        ++m_p; // '"'
        const char* begin = m_p;
        bool escaped = false;
        for (;;) {
            while (m_p != m_end && kPlainByte[uchar(*m_p)]) ++m_p;
            if (m_p == m_end) fail("unterminated string");
            const uchar c = uchar(*m_p);
            if (c == '"') {
                const Span span{begin, m_p, escaped};
                ++m_p;
                return span;
            }
            if (c < 0x20) fail("control character in a string");
            if (c == '\\') {
                escaped = true;
                // Steps over the whole escape, so that the quote in \" does not end the string.
                escape(nullptr);
            } else {
                utf8Sequence();
            }
        }
    }

    // An escape at m_p ('\\'); appends what it stands for to `out` when given.
    void escape(std::string* out)
    {
        ++m_p;
        if (m_p == m_end) fail("unterminated string");
        const char c = *m_p++;
        char plain = 0;
        switch (c) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
            char32_t cp = hex4();
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') fail("unpaired surrogate");
                m_p += 2;
                const char32_t low = hex4();
                if (low < 0xDC00 || low > 0xDFFF) fail("unpaired surrogate");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                fail("unpaired surrogate");
            }
            if (out) appendUtf8(*out, cp);
            return;
        }
        default: fail("invalid escape");
        }
        if (out) out->push_back(plain);
    }

    char32_t hex4()
    {
        // Tested once for the four digits together, so the loop needs no check for the end.
        if (m_end - m_p < 4) fail("invalid \\u escape");
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            value <<= 4;
            if (c >= '0' && c <= '9') value |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f') value |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= char32_t(c - 'A' + 10);
            else fail("invalid \\u escape");
        }
        return value;
    }

    static void appendUtf8(std::string& out, char32_t cp)
    {
        // Surrogates do not get here, as escape() joins or rejects them. U+00E9 takes the second
        // branch, where 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    // One multi-byte UTF-8 sequence at m_p, well formed (RFC 3629: no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    void utf8Sequence()
    {
        const uchar c = uchar(*m_p);
        int follow = 0;
        uchar low = 0x80, high = 0xBF; // the range of the second byte
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) follow = 1;
        else if (c == 0xE0) {
            follow = 2;
            // A lower second byte would be an overlong form of a character below U+0800.
            low = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) follow = 2;
        else if (c == 0xED) {
            follow = 2;
            // From ED A0 on the sequence would encode a surrogate.
            high = 0x9F;
        } else if (c == 0xF0) {
            follow = 3;
            // A lower second byte would be an overlong form of a character below U+10000.
            low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) follow = 3;
        else if (c == 0xF4) {
            follow = 3;
            // F4 90 would already begin U+110000.
            high = 0x8F;
        } else fail("invalid UTF-8");
        // The sequence takes follow + 1 bytes. With E2 82 as the last bytes of the text, 2 <= 2
        // holds and it fails before the loop can read past the end.
        if (m_end - m_p <= follow) fail("invalid UTF-8");
        for (int i = 1; i <= follow; ++i) {
            const uchar b = uchar(m_p[i]);
            if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) fail("invalid UTF-8");
        }
        m_p += follow + 1;
    }

    // The contents of a string, unescaped.
    QString toQString(const Span& span)
    {
        if (!span.escaped) return QString::fromUtf8(span.begin, span.end - span.begin);
        const std::string text = unescape(span);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    std::string_view keyString()
    {
        const Span span = scanString();
        if (!span.escaped) return std::string_view(span.begin, size_t(span.end - span.begin));
        // Stored in a member because the returned view has to outlive this call.
        m_key = unescape(span);
        return m_key;
    }

    std::string unescape(const Span& span)
    {
        std::string out;
        out.reserve(size_t(span.end - span.begin));
        const char* saved = m_p;
        // escape() works at the cursor, so the cursor goes back into the string for the loop and
        // is restored after it. scanString() has already accepted these bytes, so no escape fails
        // here.
        m_p = span.begin;
        while (m_p != span.end) {
            if (*m_p == '\\') escape(&out);
            else out.push_back(*m_p++);
        }
        m_p = saved;
        return out;
    }

    // The folder whose "Playlists" are being read, so that playlist() can reuse its id; `id` is
    // null when there is no text to share.
    struct ParentFolder {
        const QString* id = nullptr;
        std::string_view text;
    };

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    // The number of objects and arrays open at the cursor; the members of the outermost record are
    // read at 1.
    int m_depth = 0;
    std::string m_key;
    ParentFolder m_parent;
    // One pool for each type of list element, with m_depth as the index into it.
    std::tuple<std::deque<std::vector<PlaylistFolderPtr>>, std::deque<std::vector<PlaylistPtr>>,
               std::deque<std::vector<SongPtr>>, std::deque<std::vector<RemoteFilePtr>>>
        m_scratch;
};

} // namespace

namespace record_text {

PlaylistFolderPtr readPlaylistFolder(QByteArrayView text)
{
    // The reader lives only for this call. The records own copies of their strings, so `text` is
    // no longer needed once this returns.
    return Reader(text).document("PlaylistFolder", &Reader::folder);
}

// With no folder around it m_parent stays empty, and the playlist's folder id is decoded from its
// own text.
PlaylistPtr readPlaylist(QByteArrayView text) { return Reader(text).document("Playlist", &Reader::playlist); }

} // namespace record_text
