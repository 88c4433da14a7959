import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The account form: quick login with address and password, or the manual
// IMAP and SMTP configuration folded away below it. Everything it decides
// lives in AccountFormState; this file lays it out.
ColumnLayout {
    id: view
    required property AccountFormState form
    signal closeRequested()
    spacing: 16

    RowLayout {
        Layout.fillWidth: true
        spacing: 16
        RoundedAppIcon { size: 48; cornerRadius: 10 }
        Label {
            Layout.fillWidth: true
            text: "Adicionar minha conta Tavri"
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 22
            font.weight: Font.Black
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    InfoBox {
        Layout.fillWidth: true
        color: Theme.secondaryContainer
        border.color: Theme.outlineVariant
        iconName: "verified_user"
        iconColor: Theme.primary
        textColor: Theme.onSecondaryContainer
        text: "Conta Tavri Tecnologia pronta para uso. Informe apenas seu email e senha para entrar."
    }

    FormField {
        objectName: "accountEmail"
        Layout.fillWidth: true
        label: "Email Tavri"
        hint: "voce@exemplo.com"
        inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        input.enabled: !view.form.busy
        text: view.form.email
        onEdited: (text) => view.form.email = text
    }

    PasswordField {
        objectName: "accountPassword"
        Layout.fillWidth: true
        busy: view.form.busy
        revealed: view.form.showPassword
        toggleTip: view.form.passwordToggleTip
        toggleIcon: view.form.passwordToggleIcon
        text: view.form.password
        onEdited: (text) => view.form.password = text
        onToggleRequested: view.form.togglePasswordVisible()
    }

    InfoBox {
        objectName: "accountError"
        Layout.fillWidth: true
        visible: view.form.hasError
        color: Theme.errorContainer
        border.color: Theme.error
        iconName: "error"
        iconColor: Theme.error
        textColor: Theme.onErrorContainer
        text: view.form.errorText
    }

    BusyButton {
        objectName: "quickLoginButton"
        Layout.fillWidth: true
        iconName: "login"
        busy: view.form.busy
        enabled: !view.form.busy
        text: view.form.quickLoginLabel
        onClicked: view.form.loginTavriAccount()
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        ItemDelegate {
            id: manualHeader
            objectName: "manualSection"
            Layout.fillWidth: true
            implicitHeight: 64
            leftPadding: 0
            rightPadding: 0
            Accessible.name: "Configuração manual"
            Accessible.description: "IMAP e SMTP com conexão segura"
            Accessible.role: Accessible.Button
            Accessible.checkable: true
            Accessible.checked: view.form.manualExpanded
            onClicked: view.form.setManualExpanded(!view.form.manualExpanded)
            contentItem: RowLayout {
                spacing: 16
                MaterialIcon {
                    Layout.preferredWidth: 24
                    name: "tune"
                    size: 24
                    color: Theme.onSurfaceVariant
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: "Configuração manual"
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        color: Theme.onSurface
                    }
                    Label {
                        text: "IMAP e SMTP com conexão segura"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: Theme.onSurfaceVariant
                    }
                }
                MaterialIcon {
                    Layout.preferredWidth: 24
                    name: view.form.manualExpanded ? "expand_less" : "expand_more"
                    size: 24
                    color: Theme.onSurfaceVariant
                }
            }
        }

        ColumnLayout {
            objectName: "manualContent"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: view.form.manualExpanded
            spacing: 12

            FormField {
                objectName: "imapHost"
                Layout.fillWidth: true
                label: "Servidor IMAP"
                hint: "imap.exemplo.com"
                inputHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
                input.enabled: !view.form.busy
                text: view.form.imapHost
                onEdited: (text) => view.form.imapHost = text
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                FormField {
                    objectName: "imapPort"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: "Porta IMAP"
                    hint: "993"
                    inputHints: Qt.ImhDigitsOnly
                    input.enabled: !view.form.busy
                    text: view.form.imapPort
                    onEdited: (text) => view.form.imapPort = text
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "SSL/TLS obrigatório"
                    MaterialIcon { name: "lock"; size: 22; color: Theme.onSurfaceVariant }
                    ColumnLayout {
                        spacing: 0
                        Label {
                            text: "SSL/TLS"
                            textFormat: Text.PlainText
                            color: Theme.onSurface
                            Accessible.ignored: true
                        }
                        Label {
                            text: "Obrigatório"
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.onSurfaceVariant
                            Accessible.ignored: true
                        }
                    }
                }
            }
            FormField {
                objectName: "smtpHost"
                Layout.fillWidth: true
                label: "Servidor SMTP"
                hint: "smtp.exemplo.com"
                inputHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
                input.enabled: !view.form.busy
                text: view.form.smtpHost
                onEdited: (text) => view.form.smtpHost = text
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                FormField {
                    objectName: "smtpPort"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: "Porta SMTP"
                    hint: "465 ou 587"
                    inputHints: Qt.ImhDigitsOnly
                    input.enabled: !view.form.busy
                    text: view.form.smtpPort
                    onEdited: (text) => view.form.smtpPort = text
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 2
                    Label {
                        text: "Segurança SMTP"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                        Accessible.ignored: true
                    }
                    ComboBox {
                        id: security
                        objectName: "smtpSecurity"
                        Layout.fillWidth: true
                        enabled: !view.form.busy
                        model: ["SSL/TLS", "STARTTLS"]
                        currentIndex: view.form.smtpSecurityIndex
                        Accessible.name: "Segurança SMTP"
                        // Also when the shown choice is picked again: the port
                        // is rewritten every time.
                        onActivated: (index) => {
                            view.form.pickSmtpSecurity(index)
                            security.currentIndex = Qt.binding(() => view.form.smtpSecurityIndex)
                        }
                    }
                }
            }
            BusyButton {
                objectName: "manualLoginButton"
                Layout.fillWidth: true
                filled: false
                iconName: "check_circle"
                busy: view.form.busy
                enabled: !view.form.busy
                text: view.form.manualLoginLabel
                onClicked: view.form.loginManualAccount()
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        MaterialIcon { name: "lock"; size: 16; color: Theme.primary }
        Label {
            Layout.fillWidth: true
            text: "A senha é armazenada no cofre seguro do sistema (Keychain em dispositivos Apple) e as conexões exigem TLS válido."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: Theme.onSurfaceVariant
        }
    }

    Button {
        objectName: "accountFormClose"
        Layout.alignment: Qt.AlignHCenter
        flat: true
        text: "Fechar"
        Accessible.name: "Fechar"
        onClicked: view.closeRequested()
        contentItem: RowLayout {
            spacing: 8
            MaterialIcon { name: "close"; size: 18; color: Theme.primary }
            Label {
                text: "Fechar"
                textFormat: Text.PlainText
                font.weight: Font.Medium
                color: Theme.primary
                Accessible.ignored: true
            }
        }
    }
}
