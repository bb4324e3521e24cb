/*
 * Builds the one-line JSON text by appending to text_ as the calls come. Each call that writes a
 * key or a value first runs BeforeValue, which uses the filled_ stack (one flag per open object or
 * array) and the afterKey_ flag to decide whether a ", " separator goes first. Begin calls push a
 * flag and End calls pop it, so the caller must nest them in matching pairs. Key sets afterKey_,
 * so the value after it follows the ": " directly.
 */
#include "cli/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// Quotes, backslashes and control characters escaped.
QString JsonString(const QString& text) {
    QString s;
    s.reserve(text.size() + 2);
    s += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '"': s += QLatin1String("\\\""); break;
            case '\\': s += QLatin1String("\\\\"); break;
            case '\n': s += QLatin1String("\\n"); break;
            case '\r': s += QLatin1String("\\r"); break;
            case '\t': s += QLatin1String("\\t"); break;
            default:
                if (c.unicode() < 0x20) s += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
                else s += c;
        }
    }
    s += QLatin1Char('"');
    return s;
}

QString JsonDouble(double value) {
    if (!std::isfinite(value)) return QStringLiteral("null");
    char buf[64];
    // Without a format, to_chars writes the shortest text that reads back as the same double, so
    // 80.0 comes out as "80".
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, r.ptr);
    // A text with neither a point nor an exponent gets ".0", so "80" becomes "80.0", while "1e+20"
    // stays as it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return QString::fromStdString(text);
}

}  // namespace

void TJsonWriter::BeforeValue() {
    // A value right after a key takes no separator, because the key was already separated.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (filled_.empty()) return;
    // The first member of a container only marks it as filled; each later one is preceded by ", ".
    if (filled_.back()) text_ += QLatin1String(", ");
    filled_.back() = true;
}

TJsonWriter& TJsonWriter::BeginObject() {
    BeforeValue();
    text_ += QLatin1Char('{');
    filled_.push_back(false);
    return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
    text_ += QLatin1Char('}');
    if (!filled_.empty()) filled_.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
    BeforeValue();
    text_ += QLatin1Char('[');
    filled_.push_back(false);
    return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
    text_ += QLatin1Char(']');
    if (!filled_.empty()) filled_.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Key(const QString& name) {
    BeforeValue();
    text_ += JsonString(name);
    text_ += QLatin1String(": ");
    afterKey_ = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(const QString& text) {
    BeforeValue();
    text_ += JsonString(text);
    return *this;
}

TJsonWriter& TJsonWriter::StringOrNull(const QString& text) {
    return text.isEmpty() ? Null() : String(text);
}

TJsonWriter& TJsonWriter::Int(long long value) {
    BeforeValue();
    text_ += QString::number(value);
    return *this;
}

TJsonWriter& TJsonWriter::Double(double value) {
    BeforeValue();
    text_ += JsonDouble(value);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? QLatin1String("true") : QLatin1String("false");
    return *this;
}

TJsonWriter& TJsonWriter::Null() {
    BeforeValue();
    text_ += QLatin1String("null");
    return *this;
}
