import QtQuick
import QtQuick.Controls
import Tavrimail

// An image fitted into the available space, keeping its proportions; the
// wheel, a pinch, the zoom buttons and a drag pan and zoom it between the
// fitted size and five times that. An image that does not decode shows a
// message instead.
Item {
    id: viewer
    property alias source: image.source
    readonly property bool decoded: image.status === Image.Ready
    readonly property real minScale: 1
    readonly property real maxScale: 5
    clip: true

    function zoomBy(factor) {
        content.scale = Math.max(minScale, Math.min(maxScale, content.scale * factor))
        if (content.scale === minScale) {
            content.x = 0
            content.y = 0
        }
    }
    onSourceChanged: {
        content.scale = 1
        content.x = 0
        content.y = 0
    }

    Item {
        id: content
        width: viewer.width
        height: viewer.height
        transformOrigin: Item.Center
        Image {
            id: image
            objectName: "previewImage"
            anchors.fill: parent
            anchors.margins: 16
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
            cache: false
            Accessible.role: Accessible.Graphic
            Accessible.name: "Imagem do anexo"
        }
    }

    PinchHandler {
        target: content
        minimumScale: viewer.minScale
        maximumScale: viewer.maxScale
        minimumRotation: 0
        maximumRotation: 0
    }
    DragHandler {
        target: content
        enabled: content.scale > viewer.minScale
    }
    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: (event) => viewer.zoomBy(event.angleDelta.y > 0 ? 1.15 : 1 / 1.15)
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: image.status === Image.Loading
        visible: running
        Accessible.name: "Carregando imagem"
    }
    Label {
        textFormat: Text.PlainText
        objectName: "imagePreviewError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: image.status === Image.Error || (image.source == "" && parent.visible)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Não foi possível exibir esta imagem."
        color: Theme.onSurfaceVariant
        Accessible.name: text
    }
}
