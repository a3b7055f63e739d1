// One key press as the console reports it: a key code and three modifiers.
// The codes are the classic virtual-key values: letters and digits are their
// upper-case ASCII, Escape 27, Enter 0x0A, Space 0x20, arrows 0x25-0x28,
// F1-F12 0x70-0x7B. Keys without a code read as Undefined (0).
#pragma once

namespace ptc {

struct KeyPress {
    int code = 0;
    bool alt = false;
    bool shift = false;
    bool control = false;
};

class Key {
public:
    enum Code : int {
        Undefined = 0x00,
        BackSpace = 0x08,
        Tab = 0x09,
        Enter = 0x0A,
        Clear = 0x0C,
        Shift = 0x10,
        Control = 0x11,
        Alt = 0x12,
        Pause = 0x13,
        CapsLock = 0x14,
        Escape = 0x1B,
        Space = 0x20,
        PageUp = 0x21,
        PageDown = 0x22,
        End = 0x23,
        Home = 0x24,
        Left = 0x25,
        Up = 0x26,
        Right = 0x27,
        Down = 0x28,
        Comma = 0x2C,
        Minus = 0x2D,
        Period = 0x2E,
        Slash = 0x2F,
        Digit0 = 0x30, // through Digit0 + 9
        Semicolon = 0x3B,
        Equals = 0x3D,
        A = 0x41, // through A + 25
        OpenBracket = 0x5B,
        BackSlash = 0x5C,
        CloseBracket = 0x5D,
        NumPad0 = 0x60, // through NumPad0 + 9
        Multiply = 0x6A,
        Add = 0x6B,
        Separator = 0x6C,
        Subtract = 0x6D,
        Decimal = 0x6E,
        Divide = 0x6F,
        F1 = 0x70, // through F1 + 11
        Delete = 0x7F,
        NumLock = 0x90,
        ScrollLock = 0x91,
        PrintScreen = 0x9A,
        Insert = 0x9B,
        Meta = 0x9D,
        BackQuote = 0xC0,
        Quote = 0xDE,
    };

    Key() = default;
    explicit Key(const KeyPress& press) : value(press) { }

    int code() const { return value.code; }
    bool alt() const { return value.alt; }
    bool shift() const { return value.shift; }
    bool control() const { return value.control; }

    // Filled by Console::read.
    KeyPress value;
};

} // namespace ptc
