#pragma once
// Synthetic pointer and keyboard events through the XTest extension. Keysyms that no key of the
// current keyboard map produces are typed by borrowing a keycode that has no symbols: it is
// mapped to the keysym, pressed, and given back later by restoreBorrowedKeys().
#include "../common/key_names.h"

#include <cstdint>
#include <optional>
#include <vector>

typedef struct _XDisplay Display;

namespace lumivo::host::x11 {

enum class MouseButton : unsigned { Left = 1, Right = 3, WheelUp = 4, WheelDown = 5 };

class XTestInjector {
public:
    explicit XTestInjector(Display* display);
    ~XTestInjector();
    XTestInjector(const XTestInjector&) = delete;
    XTestInjector& operator=(const XTestInjector&) = delete;

    // Whether the server offers XTest: without it nothing can be injected.
    bool available() const { return m_available; }

    void moveTo(int x, int y);
    void button(MouseButton button, bool press);

    // Presses or releases the key that carries `keysym`, whatever its shift level.
    void key(KeySymValue keysym, bool press);
    // Types the character of `keysym`: with Shift held when the keyboard has it on the shifted level.
    void typeKeysym(KeySymValue keysym);

    // Re-reads the keyboard map; another client may have changed it since the last event.
    void refreshKeyboardMap();
    // Waits until the server has handled every event sent so far.
    void sync();

    bool hasBorrowedKeys() const { return !m_borrowed.empty(); }
    // Gives every borrowed keycode its empty mapping back.
    void restoreBorrowedKeys();

private:
    struct KeyLocation {
        unsigned code;
        int level; // 0 plain, 1 with Shift
    };
    struct BorrowedKey {
        unsigned code;
        KeySymValue keysym;
        std::uint64_t lastUse;
    };

    std::optional<KeyLocation> locate(KeySymValue keysym) const;
    // A keycode producing `keysym` at level 0, borrowing one when the map has none.
    std::optional<unsigned> codeFor(KeySymValue keysym);
    std::optional<unsigned> borrow(KeySymValue keysym);
    void setMapping(unsigned code, KeySymValue keysym);
    KeySymValue symbolAt(unsigned code, int index) const;
    void tap(unsigned code);

    Display* m_display;
    bool m_available;
    int m_minCode = 0;
    int m_maxCode = 0;
    int m_symsPerCode = 0;
    std::vector<unsigned long> m_map; // the core keyboard map, m_symsPerCode entries per keycode
    std::vector<BorrowedKey> m_borrowed;
    std::uint64_t m_uses = 0;
};

} // namespace lumivo::host::x11
