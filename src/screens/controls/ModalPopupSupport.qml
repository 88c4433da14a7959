import QtQuick
import QtQuick.Templates as T
import Tavrimail

// What every sheet and dialog does for keyboard and screen-reader users:
// it is announced by its title (or question), the keyboard focus goes into
// it when it opens (to `initialFocusItem`, else to the first control Tab
// reaches in it), and a tooltip left over from the control that opened it
// is closed, so it never covers the popup.
QtObject {
    id: support
    required property T.Popup popup
    property string name
    property Item initialFocusItem: null

    function applyName() {
        if (support.popup && support.popup.contentItem)
            ControlActivation.nameItem(support.popup.contentItem.parent, support.name)
    }
    function focusInside() {
        const wanted = support.initialFocusItem
        if (wanted && wanted.visible && wanted.enabled) {
            wanted.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        const first = support.firstTabStop(support.popup.contentItem)
        if (first) first.forceActiveFocus(Qt.TabFocusReason)
    }
    // The first shown control below `item` that Tab stops at, in the order
    // the popup lays its content out.
    function firstTabStop(item: Item): Item {
        if (!item) return null
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible || !child.enabled) continue
            if (child.activeFocusOnTab) return child
            const inner = support.firstTabStop(child)
            if (inner) return inner
        }
        return null
    }

    onNameChanged: applyName()
    Component.onCompleted: applyName()

    property Connections popupSignals: Connections {
        target: support.popup
        function onAboutToShow() {
            support.applyName()
            PopupOpenings.opening()
        }
        function onOpened() { support.focusInside() }
    }
}
