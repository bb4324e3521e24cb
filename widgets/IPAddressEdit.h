#pragma once
// A four-octet IP address edit: four small fields IP1 to IP4, read left to
// right, separated by dots. An empty octet reads as -1. Only digits can be
// typed (three at most per octet, not clamped: a value above 255 is left for
// the caller's check to report); "." or a blank moves to the next octet, as
// does a third digit; Backspace in an empty octet goes back to the previous.

#include <QFrame>
#include <QString>

#include <array>

class QLineEdit;

class TIPAddressEdit : public QFrame {
    Q_OBJECT
public:
    explicit TIPAddressEdit(QWidget* parent = nullptr);

    // Octet i (0 = IP1 .. 3 = IP4); -1 when it is empty.
    int IP(int i) const;
    int IP1() const { return IP(0); }
    int IP2() const { return IP(1); }
    int IP3() const { return IP(2); }
    int IP4() const { return IP(3); }
    // Sets octet i; a negative value empties it.
    void SetIP(int i, int value);
    std::array<int, 4> Octets() const;
    void SetOctets(const std::array<int, 4>& octets);
    // Puts the input focus into octet i with its text selected.
    void FocusOctet(int i);
    // The field of octet i.
    QLineEdit* OctetEdit(int i) const;
    // "a.b.c.d" (empty octets as nothing); empty when all four are empty.
    QString Text() const;
    void Clear();

signals:
    // Any octet changed (typed or set).
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOf(QObject* edit) const;
    std::array<QLineEdit*, 4> octets_{};
};
