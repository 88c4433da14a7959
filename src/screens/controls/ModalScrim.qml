import QtQuick
import Tavrimail

// What a modal sheet or dialog lays over the window behind it: the theme's
// scrim colour, translucent, so the window gets darker in both themes (the
// toolkit's own dim for the dark theme is a light grey that makes it pale).
Rectangle {
    color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.4)
    Accessible.ignored: true
}
