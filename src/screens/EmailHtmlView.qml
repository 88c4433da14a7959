import QtQuick
import Tavrimail

// An HTML body shown as selectable plain text: no layout, no images, no
// links, nothing loaded from anywhere. `text` is the body already reduced to
// text by the reader's state.
SelectableText {
    objectName: "emailHtmlView"
    accessibleName: "Texto da mensagem"
}
