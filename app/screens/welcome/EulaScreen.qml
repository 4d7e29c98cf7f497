import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The terms of use. Only its agree button leaves it: the page refuses back navigation.
Item {
    id: screen

    // Pressing "I Understand and Agree".
    signal accept()

    // The sections of the terms, in order. In `content` a blank line separates paragraphs and
    // list items begin with "• ".
    readonly property var termsSections: [
        {
            title: "1. Nature of the Service",
            content: "\"CorvaneApp\" (the \"Software\") is a neutral client tool for streaming and managing "
                + "media libraries that you host yourself. It connects only to the servers you choose.\n\n"
                + "The developers of the Software do not host, index, provide or control any media content. "
                + "Everything you browse or play through the Software comes from a server that you, or someone "
                + "you trust, operates; the developers have no access to that server and no knowledge of what "
                + "it holds."
        },
        {
            title: "2. User Responsibility & Copyright Compliance",
            content: "The Software works only with the server addresses and credentials that you supply. "
                + "By using the Software, you warrant that:\n\n"
                + "• You are the owner or an authorised administrator of every server you connect to.\n"
                + "• You hold the copyright, or a valid licence, for all media stored on those servers.\n"
                + "• You comply with the copyright laws of your jurisdiction in everything you do with the Software."
        },
        {
            title: "3. Prohibition of Copyright Infringement (Piracy)",
            content: "The developers of the Software condemn piracy in every form. The Software is meant "
                + "solely for use with content that you have acquired legally.\n\n"
                + "• Prohibited Acts: You may not use the Software with public trackers, with illegal file "
                + "dumps, or with any content that you do not own or are not licensed to use.\n"
                + "• Zero Tolerance: Where it is technically feasible, the developers may end support for, "
                + "or access to, the Software for users known to use it for the illegal distribution or "
                + "consumption of copyrighted material."
        },
        {
            title: "4. Indemnification",
            content: "You agree to indemnify and hold harmless the developers of the Software, its "
                + "contributors and affiliates from and against every claim, demand, loss, liability and "
                + "expense, reasonable legal fees included, that arises from your use of the Software, "
                + "including any claim that content you stored, accessed or streamed with it infringes the "
                + "copyright or other rights of a third party."
        },
        {
            title: "5. No Warranty",
            content: "The Software is provided \"as is,\" without any warranty of any kind, express or "
                + "implied, including the warranties of merchantability, fitness for a particular purpose "
                + "and non-infringement.\n\n"
                + "The developers make no statement about whether any particular use of the Software is "
                + "lawful in your jurisdiction. You alone are responsible for making sure that your "
                + "self-hosting setup, and the way you use the Software with it, complies with local law."
        }
    ]

    TopBar {
        id: bar
        width: parent.width
        title: "Legal"
    }

    Flickable {
        id: scroller
        objectName: "termsScroller"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 0

            Label {
                text: "Legal Disclaimer & Terms of Use"
                font.pixelSize: Theme.headlineSmallSize
                font.weight: Font.Bold
                color: Theme.scheme.onSurface
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Item { implicitHeight: 8 }
            Label {
                text: "End-User License Agreement (EULA)"
                font.pixelSize: Theme.titleMediumSize
                font.weight: Font.Medium
                color: "#FF757575"
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            AppDivider {
                thickness: 1.5
                space: 32
                Layout.fillWidth: true
            }
            Repeater {
                model: screen.termsSections
                delegate: ColumnLayout {
                    required property var modelData
                    spacing: 0
                    Layout.fillWidth: true

                    Label {
                        text: modelData.title
                        font.pixelSize: Theme.titleMediumSize
                        font.weight: Font.Bold
                        color: Theme.scheme.primary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Item { implicitHeight: 8 }
                    Label {
                        text: modelData.content
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.bodyMedium.size
                        color: Theme.bodyMedium.color
                        lineHeight: 1.5
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Item { implicitHeight: 24 }
                }
            }
            AppDivider {
                space: 32
                Layout.fillWidth: true
            }
            RaisedButton {
                objectName: "agreeButton"
                text: "I Understand and Agree"
                fill: Theme.scheme.onPrimary
                textColor: Theme.scheme.primary
                topPadding: 16
                bottomPadding: 16
                Layout.fillWidth: true
                onClicked: screen.accept()
            }
            Item { implicitHeight: 20 }
        }
    }
}
