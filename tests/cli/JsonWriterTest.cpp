// The JSON writer of quorvis-cli: the one-line form the README shows, and the
// ports list written with it.

#include <gtest/gtest.h>

#include <QString>
#include <QTextStream>

#include <cmath>
#include <limits>

#include "cli/JsonWriter.h"
#include "cli/PortsCommand.h"
#include "operations/PortDiscovery.h"

namespace {

// Elements are separated by ", " and keys are followed by ": ", while empty arrays and objects are
// written as [] and {} with nothing inside.
TEST(JsonWriterTest, SeparatorsAndNesting) {
    TJsonWriter w;
    w.BeginObject().Key("status").String("  Sensor on").EndObject();
    EXPECT_EQ(w.Text(), R"({"status": "  Sensor on"})");

    TJsonWriter n;
    n.BeginObject();
    n.Key("a").BeginArray().EndArray();
    n.Key("b").BeginObject().EndObject();
    // After the inner object closes, -2 must still get its ", ", so the separator state has to be
    // kept per nesting level.
    n.Key("c").BeginArray().Int(1).BeginObject().Key("x").Null().Key("y").Bool(false).EndObject().Int(-2).EndArray();
    n.Key("d").Bool(true);
    n.EndObject();
    EXPECT_EQ(n.Text(), R"({"a": [], "b": {}, "c": [1, {"x": null, "y": false}, -2], "d": true})");
}

// Whole values gain ".0", 1e21 uses exponent form, and NaN and infinity become null since JSON has
// no form for them.
TEST(JsonWriterTest, NumbersAlwaysShowTheyHaveAFraction) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {80.0, "80.0"},   {0.0, "0.0"},     {-5.0, "-5.0"},
        {12.5, "12.5"},   {0.1, "0.1"},     {1e21, "1e+21"},
        {std::nan(""), "null"}, {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        TJsonWriter w;
        w.Double(c.value);
        EXPECT_EQ(w.Text(), c.text) << c.value;
    }
}

TEST(JsonWriterTest, StringsAreEscaped) {
    TJsonWriter w;
    w.BeginArray().String("a\"b\\c").String("\r\n\t").String(QString(QChar(0x01))).String("Ø µm").StringOrNull("");
    w.EndArray();
    EXPECT_EQ(w.Text(), QString::fromUtf8(R"(["a\"b\\c", "\r\n\t", "\u0001", "Ø µm", null])"));
}

// Vendor and product ids are written as four-digit hex strings. Every field an entry lacks is
// null, including problem for the USB entry, and the call returns 0.
TEST(JsonWriterTest, PortsListKeepsItsForm) {
    TSerialPortEntry usb;
    usb.path = "/dev/ttyUSB0";
    usb.name = "ttyUSB0";
    usb.description = "FT232R USB UART";
    usb.manufacturer = "FTDI";
    usb.vendorId = 0x0403;
    usb.productId = 0x6001;
    usb.serialNumber = "A50285BI";
    TSerialPortEntry bare;
    bare.path = "/dev/ttyS0";
    bare.problem = "another program holds it";
    QString text;
    QTextStream out(&text);
    EXPECT_EQ(PrintPorts({usb, bare}, true, out), 0);
    out.flush();
    EXPECT_EQ(text,
              R"({"ports": [{"path": "/dev/ttyUSB0", "name": "ttyUSB0", "description": "FT232R USB UART", )"
              R"("manufacturer": "FTDI", "vendorId": "0403", "productId": "6001", "serialNumber": "A50285BI", "problem": null}, )"
              R"({"path": "/dev/ttyS0", "name": null, "description": null, "manufacturer": null, "vendorId": null, )"
              R"("productId": null, "serialNumber": null, "problem": "another program holds it"}]})"
              "\n");
}

}  // namespace
