// JSON dump and rebuild of a stored world (see SaveJson.hpp).
#include "core/save/SaveJson.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/save/SaveError.hpp"

namespace QVTPC::save {

namespace {

using nlohmann::json;

// ---- float text ---------------------------------------------------------------

std::string Layout(const std::string& digits, int n) {
    // The value is 0.digits times ten to the n, so n says where the decimal point falls, counted
    // from before the first digit. "15" with n = 4 gives 1500, with n = 1 gives 1.5, with n = -1
    // gives 0.015. The sign is put on by FormatFloat.
    const int len = static_cast<int>(digits.size());
    // No digit falls after the point, so zeros fill up to it. The limit of 21 keeps 1e20 (n = 21)
    // in plain digits, while 1e21 becomes "1e+21".
    if (len <= n && n <= 21) return digits + std::string(static_cast<std::size_t>(n - len), '0');
    if (0 < n && n <= 21)
        return digits.substr(0, static_cast<std::size_t>(n)) + "." +
               digits.substr(static_cast<std::size_t>(n));
    // Small values stay plain down to 0.000001 (n = -5, five zeros after the point); 1e-7 has n =
    // -6 and falls through to the exponent form.
    if (-6 < n && n <= 0) return "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    // One digit stands before the point in the exponent form, so the exponent is one less than n.
    // A lone digit takes no point: "1e-7", not "1.e-7".
    const int x = n - 1;
    std::string mant = len > 1 ? digits.substr(0, 1) + "." + digits.substr(1) : digits;
    return mant + (x >= 0 ? "e+" : "e-") + std::to_string(x >= 0 ? x : -x);
}

// ---- writer ---------------------------------------------------------------------

class Writer {
  public:
    // Everything is appended here in document order. Each container writes its own brackets and
    // separators, so a Value call must add exactly one JSON value and nothing around it.
    std::string out;

    // A stored string is whatever bytes the file held. The dump must stay valid
    // JSON, so each ill-formed part of the bytes (a maximal subpart, as the
    // runtime's decoder counts them) is dumped as one U+FFFD. Answers the length
    // of the sequence at i and whether it is a whole well-formed one.
    static std::pair<std::size_t, bool> Utf8Sequence(std::string_view s, std::size_t i) {
        // char may be signed, and the range tests below need values from 0 to 255.
        auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned char c = b(i);
        std::size_t n;
        // These bounds apply to the second byte only; later bytes always span 80 to BF. Lead bytes
        // C0 and C1 match no branch, as they could only begin overlong forms.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
            // would encode a surrogate.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
            // U+10FFFF.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else
            return {1, false};
        for (std::size_t k = 1; k < n; ++k) {
            // On a failure the length covers just the bytes accepted so far, and the byte that
            // broke the sequence is left for the caller to look at afresh. E2 82 41 answers {2,
            // false}: one U+FFFD, and the 'A' survives.
            if (i + k >= s.size()) return {k, false};
            const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
            if (b(i + k) < min || b(i + k) > max) return {k, false};
        }
        return {n, true};
    }

    void String(std::string_view s) {
        out += '"';
        for (std::size_t i = 0; i < s.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80) {
                const auto [n, whole] = Utf8Sequence(s, i);
                if (whole)
                    out.append(s.substr(i, n));
                else
                    out += "\xEF\xBF\xBD";
                // The loop adds the last step itself. The length is at least 1, so this cannot go
                // below zero.
                i += n - 1;
                continue;
            }
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        }
        out += '"';
    }

    void Value(std::int32_t v) { out += std::to_string(v); }
    void Value(std::int64_t v) { out += std::to_string(v); }
    void Value(bool v) { out += v ? "true" : "false"; }
    // JSON has no number for NaN or the infinities, so they travel as strings that Reader accepts
    // for a float. They must be caught before FormatFloat, which throws on them. A NaN keeps
    // neither its sign nor its payload.
    void Value(float v) {
        if (std::isnan(v))
            out += "\"NaN\"";
        else if (std::isinf(v))
            out += v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        else
            out += FormatFloat(v);
    }
    void Value(const std::string& v) { String(v); }
    // Nested structures pass no class name to Object, so they carry no "class" entry; only records
    // do.
    void Value(const Pose& p) {
        Object([&](auto& field) { VisitPose(p, field); });
    }
    void Value(const StoredJob& j) {
        Object([&](auto& field) { VisitJob(j, field); });
    }
    void Value(const StoredJournalLog& l) {
        Object([&](auto& field) { VisitJournalLog(l, field); });
    }
    void Value(const StoredKnowledgeBase& k) {
        Object([&](auto& field) { VisitKnowledgeBase(k, field); });
    }

    template <typename T>
    void Value(const std::optional<T>& v) {
        if (!v)
            out += "null";
        else
            Value(*v);
    }
    template <typename T>
    void Value(const std::vector<T>& v) {
        out += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            Value(v[i]);
        }
        out += ']';
    }
    template <typename T>
    void Value(const StoredList<T>& l) {
        // A list looks like a plain array in the dump. Only its items are written, and Reader
        // starts from a default list before filling them.
        Value(l.items);
    }
    template <typename K, typename V>
    void Value(const StoredDict<K, V>& d) {
        // An array of [key, value] pairs rather than a JSON object: keys need not be strings, and
        // the order of entries and any repeated key are kept.
        out += '[';
        for (std::size_t i = 0; i < d.entries.size(); ++i) {
            if (i) out += ", ";
            out += '[';
            Value(d.entries[i].first);
            out += ", ";
            Value(d.entries[i].second);
            out += ']';
        }
        out += ']';
    }

    // Members is a callable that receives the field visitor and applies it to each member of one
    // structure. The same Visit functions drive Reader, so names written here are the names looked
    // up there. A non-empty cls is written first, as "class".
    template <typename Members>
    void Object(Members&& members, std::string_view cls = {}) {
        out += '{';
        bool first = true;
        if (!cls.empty()) {
            out += "\"class\": ";
            String(cls);
            first = false;
        }
        auto field = [&](Access, std::string_view name, const auto& member, EnumType) {
            if (!first) out += ", ";
            first = false;
            String(name);
            out += ": ";
            Value(member);
        };
        members(field);
        out += '}';
    }
};

// ---- reader ---------------------------------------------------------------------

// Keeps the exact float a number's text names: the DOM stores numbers as
// doubles, and going through the nearest double first could round twice.
struct FloatExactSax : nlohmann::detail::json_sax_dom_parser<json> {
    using nlohmann::detail::json_sax_dom_parser<json>::json_sax_dom_parser;
    // The text is parsed straight to a float, which a double holds exactly, so the later cast back
    // changes nothing. Through the double, 1.0000000596046447754 would first land midway between
    // two floats and then round to 1, though the next float up is nearer. Text that does not parse
    // whole as a float keeps the parser's double.
    bool number_float(double d, const std::string& text) {
        float f = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), f);
        if (ec == std::errc() && p == text.data() + text.size()) d = static_cast<double>(f);
        return nlohmann::detail::json_sax_dom_parser<json>::number_float(d, text);
    }
};

// The counterpart of Writer: a Read overload for each kind of Value. The path grows on the way
// down, as in "a.b[2]", so that a failure names the exact place; an empty path means the record
// itself.
class Reader {
  public:
    std::string where;  // "record 3 (QVTPC.HumanoidObject)"

    // Gives "record 3 (QVTPC.HumanoidObject) member a.b: missing", or leaves out the member part
    // when the path is empty. It never returns, so callers go on without a check.
    [[noreturn]] void Fail(std::string_view path, const std::string& what) const {
        throw SaveError(where + (path.empty() ? "" : std::string(" member ") + std::string(path)) + ": " +
                        what);
    }

    void Read(const json& j, std::string_view path, std::int32_t& v) const {
        // A number written with a point or exponent is refused even if whole, such as 5.0.
        if (!j.is_number_integer()) Fail(path, "expected an integer");
        auto x = j.get<std::int64_t>();
        if (x < INT32_MIN || x > INT32_MAX) Fail(path, "integer out of 32-bit range");
        v = static_cast<std::int32_t>(x);
    }
    void Read(const json& j, std::string_view path, std::int64_t& v) const {
        // The library keeps non-negative integers as unsigned, so one above INT64_MAX has to be
        // refused before the conversion, which would wrap it to a negative value.
        if (!j.is_number_integer() || (j.is_number_unsigned() && j.get<std::uint64_t>() > INT64_MAX))
            Fail(path, "expected a 64-bit integer");
        v = j.get<std::int64_t>();
    }
    void Read(const json& j, std::string_view path, bool& v) const {
        if (!j.is_boolean()) Fail(path, "expected true or false");
        v = j.get<bool>();
    }
    void Read(const json& j, std::string_view path, float& v) const {
        if (j.is_string()) {
            const auto& s = j.get_ref<const std::string&>();
            if (s == "NaN")
                v = std::nanf("");
            else if (s == "Infinity")
                v = INFINITY;
            else if (s == "-Infinity")
                v = -INFINITY;
            else
                Fail(path, "expected a number");
            return;
        }
        if (!j.is_number()) Fail(path, "expected a number");
        // FormatFloat writes 1500 without a point, and the library then stores an integer. Both
        // integer kinds are therefore valid for a float and convert with a single rounding.
        if (j.is_number_float())
            v = static_cast<float>(j.get<double>());
        else if (j.is_number_unsigned())
            v = static_cast<float>(j.get<std::uint64_t>());
        else
            v = static_cast<float>(j.get<std::int64_t>());
    }
    void Read(const json& j, std::string_view path, std::string& v) const {
        if (!j.is_string()) Fail(path, "expected a string");
        v = j.get<std::string>();
    }
    void Read(const json& j, std::string_view path, Pose& p) const {
        Object(j, path, [&](auto& f) { VisitPose(p, f); });
    }
    void Read(const json& j, std::string_view path, StoredJob& v) const {
        Object(j, path, [&](auto& f) { VisitJob(v, f); });
    }
    void Read(const json& j, std::string_view path, StoredJournalLog& v) const {
        Object(j, path, [&](auto& f) { VisitJournalLog(v, f); });
    }
    void Read(const json& j, std::string_view path, StoredKnowledgeBase& v) const {
        Object(j, path, [&](auto& f) { VisitKnowledgeBase(v, f); });
    }
    template <typename T>
    void Read(const json& j, std::string_view path, std::optional<T>& v) const {
        if (j.is_null()) {
            v.reset();
            return;
        }
        // The optional must hold a value before it can be passed on by reference.
        v.emplace();
        Read(j, path, *v);
    }
    template <typename T>
    void Read(const json& j, std::string_view path, std::vector<T>& v) const {
        if (!j.is_array()) Fail(path, "expected an array");
        v.clear();
        v.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            Read(j[i], std::string(path) + "[" + std::to_string(i) + "]", v[i]);
    }
    template <typename T>
    void Read(const json& j, std::string_view path, StoredList<T>& l) const {
        l = StoredList<T>{};
        Read(j, path, l.items);
    }
    template <typename K, typename V>
    void Read(const json& j, std::string_view path, StoredDict<K, V>& d) const {
        if (!j.is_array()) Fail(path, "expected an array of [key, value] pairs");
        d = StoredDict<K, V>{};
        for (std::size_t i = 0; i < j.size(); ++i) {
            // Key and value share the path of their pair, so a fault in either is reported at the
            // pair's index.
            std::string p = std::string(path) + "[" + std::to_string(i) + "]";
            if (!j[i].is_array() || j[i].size() != 2) Fail(p, "expected a [key, value] pair");
            std::pair<K, V> kv;
            Read(j[i][0], p, kv.first);
            Read(j[i][1], p, kv.second);
            d.entries.push_back(kv);
        }
    }

    // Members are found by name, so their order in the dump does not matter. Each visited member
    // must be present, and names the visitor does not know are refused.
    template <typename Members>
    void Object(const json& j, std::string_view path, Members&& members) const {
        if (!j.is_object()) Fail(path, "expected an object");
        std::size_t seen = 0;
        auto field = [&](Access, std::string_view name, auto& member, EnumType) {
            std::string p = path.empty() ? std::string(name) : std::string(path) + "." + std::string(name);
            auto it = j.find(std::string(name));
            if (it == j.end()) Fail(p, "missing");
            Read(*it, p, member);
            ++seen;
        };
        members(field);
        // "class" is counted only at the top of a record, where the path is empty. With ten
        // members visited, a record must have eleven entries and a nested object ten.
        std::size_t expected = seen + (j.contains("class") && path.empty() ? 1 : 0);
        if (j.size() != expected) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                bool known = false;
                // The second visit only compares names, to find which entry is the surplus one. It
                // runs just when the counts differ, so a good object costs one pass.
                auto check = [&](Access, std::string_view name, auto&, EnumType) {
                    known = known || it.key() == name;
                };
                members(check);
                if (!known && !(path.empty() && it.key() == "class"))
                    Fail(path, "unknown member \"" + it.key() + "\"");
            }
        }
    }
};

}  // namespace

// Gives the shortest decimal text that reads back as the same float. For -0.00025, to_chars gives
// "-2.5e-04"; the sign is set aside, the digits are "25", the exponent -4, and Layout with n = -3
// gives "0.00025".
std::string FormatFloat(float f) {
    if (!std::isfinite(f)) throw SaveError("a float is not finite");
    // Negative zero needs the point: "-0" would be read back as an integer and lose its sign.
    if (f == 0.0f) return std::signbit(f) ? "-0.0" : "0";
    char buf[48];
    // With no precision given, to_chars picks the fewest digits that still identify the float.
    auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string sign;
    if (s.front() == '-') {
        sign = "-";
        s.remove_prefix(1);
    }
    const auto e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.') digits += c;
    int exp = 0;
    // from_chars takes a minus sign but no plus, so a '+' is skipped along with the 'e' while a
    // '-' is left to be parsed.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // The scientific form has one digit before the point and Layout counts from before it, hence
    // the added one.
    return sign + Layout(digits, exp + 1);
}

// Each record takes one line, which keeps dumps easy to compare line by line. An empty slot is
// written as null, so later records keep their positions.
std::string DumpJson(const StoredWorld& world) {
    Writer w;
    w.out += "{\"root\": ";
    w.String(world.root == RootKind::list ? "list" : "array");
    w.out += ", \"records\": [";
    for (std::size_t i = 0; i < world.records.size(); ++i) {
        w.out += '\n';
        const auto& r = world.records[i];
        if (!r)
            w.out += "null";
        else
            w.Object(
                [&](auto& field) {
                    // VisitMembers also passes the record class, which Object's field visitor does
                    // not take; this lambda drops it and forwards the rest.
                    VisitMembers(*r, [&](RecordClass, Access a, std::string_view n, const auto& m,
                                         EnumType e) { field(a, n, m, e); });
                },
                StreamName(r->cls));
        if (i + 1 < world.records.size()) w.out += ',';
    }
    w.out += "\n]}\n";
    return w.out;
}

// Rebuilds the world from a dump, checking names, types and array shapes, and throws SaveError at
// the first fault. The world's invariants are not checked here.
StoredWorld ParseJson(std::string_view text) {
    json doc;
    // The false turns off the library's own exceptions, so bad syntax comes back as a failed parse
    // and is reported as a SaveError.
    FloatExactSax sax(doc, false);
    std::string buffer(text);
    if (!json::sax_parse(buffer, &sax) || sax.is_errored() || doc.is_discarded())
        throw SaveError("the dump is not valid JSON");
    if (!doc.is_object() || !doc.contains("root") || !doc.contains("records"))
        throw SaveError("the dump needs \"root\" and \"records\"");
    StoredWorld world;
    const auto& root = doc["root"];
    if (root == "list")
        world.root = RootKind::list;
    else if (root == "array")
        world.root = RootKind::array;
    else
        throw SaveError("\"root\" must be \"list\" or \"array\"");
    const auto& recs = doc["records"];
    if (!recs.is_array()) throw SaveError("\"records\" must be an array");
    Reader reader;
    world.records.reserve(recs.size());
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const auto& j = recs[i];
        // Set before the class is known, so that a missing or unknown class is still reported with
        // the record's index; the class name is added once it is found.
        reader.where = "record " + std::to_string(i);
        if (j.is_null()) {
            world.records.emplace_back();
            continue;
        }
        if (!j.is_object() || !j.contains("class") || !j["class"].is_string())
            reader.Fail({}, "needs a \"class\"");
        auto cls = RecordClassFromStreamName(j["class"].get<std::string>());
        if (!cls) reader.Fail({}, "unknown class \"" + j["class"].get<std::string>() + "\"");
        reader.where += " (" + std::string(StreamName(*cls)) + ")";
        StoredRecord r;
        // The class has to be set before the visit below, since VisitMembers is given nothing but
        // the record to tell which members to go through.
        r.cls = *cls;
        // The empty path marks the top of a record, which is what lets Object accept the "class"
        // entry.
        reader.Object(j, {}, [&](auto& field) {
            VisitMembers(r, [&](RecordClass, Access a, std::string_view n, auto& m, EnumType e) {
                field(a, n, m, e);
            });
        });
        world.records.emplace_back(std::move(r));
    }
    return world;
}

}  // namespace QVTPC::save
