#pragma once
// The JSON documents of quorvis-cli, written on one line in the form the
// README shows: ": " after a key, ", " between members and elements
// ({"status": "  Sensor on"}), numbers with a fraction always showing one
// (80.0), keys in the order they are written.

#include <QString>

#include <vector>

class TJsonWriter {
public:
    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    // The name of the next member of the open object.
    TJsonWriter& Key(const QString& name);

    TJsonWriter& String(const QString& text);
    // null for an empty text.
    TJsonWriter& StringOrNull(const QString& text);
    TJsonWriter& Int(long long value);
    // Always with a fraction or an exponent; null when not finite.
    TJsonWriter& Double(double value);
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();

    // The text written so far, without a line end.
    const QString& Text() const { return text_; }

private:
    // Writes the ", " that separates this value from the one before it.
    void BeforeValue();

    QString text_;
    // For each open object or array: whether it has a member yet.
    std::vector<bool> filled_;
    bool afterKey_ = false;
};
