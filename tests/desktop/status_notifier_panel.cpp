#include "desktop/status_notifier_panel.h"

#include "support/fixtures.h"
#include "ui_support/ui_test_support.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace tw::test {
namespace {

const QString kItemPath = u"/StatusNotifierItem"_qs;
const QString kItem = u"org.kde.StatusNotifierItem"_qs;
const QString kMenu = u"com.canonical.dbusmenu"_qs;

QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 5000);
    WaitUntil([&] { return pending.isFinished(); }, 6000);
    return pending.reply();
}

// The width of the first image of an (iiay) array, 0 where its pixels do not fit it.
int FirstImageWidth(const QDBusArgument& images) {
    int first = 0;
    images.beginArray();
    while (!images.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        images.beginStructure();
        images >> width >> height >> pixels;
        images.endStructure();
        if (first == 0 && pixels.size() == width * height * 4)
            first = width;
    }
    images.endArray();
    return first;
}

// The title of a tool tip (sa(iiay)ss).
QString ToolTipTitle(const QDBusArgument& toolTip) {
    QString icon;
    QString title;
    toolTip.beginStructure();
    toolTip >> icon;
    FirstImageWidth(toolTip);
    toolTip >> title;
    return title;
}

// A menu layout node (ia{sv}av), its children nodes again.
void CollectMenuItems(const QDBusArgument& node, std::map<QString, int>& items) {
    int id = 0;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        CollectMenuItems(qvariant_cast<QDBusArgument>(child.variant()), items);
    }
    node.endArray();
    node.endStructure();
    if (properties.contains(u"label"_qs))
        items[properties.value(u"label"_qs).toString()] = id;
}

} // namespace

StatusNotifierPanel::StatusNotifierPanel() {
    host_.start(
        QString::fromStdString((BinDir() / ".." / "tests" / "tw_status_notifier_host").string()));
    ready_ = host_.waitForStarted() && host_.waitForReadyRead(5000) &&
             host_.readLine().trimmed() == "ready";
}

StatusNotifierPanel::~StatusNotifierPanel() {
    host_.kill();
    host_.waitForFinished();
}

QString StatusNotifierPanel::NextItem() {
    // Also where the watcher was started before the application object.
    WaitUntil([&] { return host_.canReadLine() || host_.waitForReadyRead(20); }, 10000);
    const QList<QByteArray> words = host_.readLine().trimmed().split(' ');
    return words.size() == 3 && words[0] == "item" ? QString::fromUtf8(words[1]) : QString();
}

StatusNotifierPanel::Item StatusNotifierPanel::Properties(const QString& item) {
    const QDBusMessage reply =
        Call(item, kItemPath, u"org.freedesktop.DBus.Properties"_qs, u"GetAll"_qs, {kItem});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const auto argument = [&](const char16_t* name) {
        return qvariant_cast<QDBusArgument>(properties.value(QString::fromUtf16(name)));
    };
    Item shown;
    shown.title = properties.value(u"Title"_qs).toString();
    shown.toolTip = ToolTipTitle(argument(u"ToolTip"));
    shown.iconWidth = FirstImageWidth(argument(u"IconPixmap"));
    shown.iconName = properties.value(u"IconName"_qs).toString();
    shown.itemIsMenu = properties.value(u"ItemIsMenu"_qs).toBool();
    shown.menu = qvariant_cast<QDBusObjectPath>(properties.value(u"Menu"_qs)).path();
    return shown;
}

void StatusNotifierPanel::Activate(const QString& item) {
    Call(item, kItemPath, kItem, u"Activate"_qs, {0, 0});
}

void StatusNotifierPanel::ContextMenu(const QString& item) {
    Call(item, kItemPath, kItem, u"ContextMenu"_qs, {0, 0});
}

std::map<QString, int> StatusNotifierPanel::MenuItems(const QString& item, const QString& menu) {
    const QDBusMessage reply = Call(item, menu, kMenu, u"GetLayout"_qs, {0, -1, QStringList()});
    std::map<QString, int> items;
    if (reply.type() == QDBusMessage::ReplyMessage)
        CollectMenuItems(qvariant_cast<QDBusArgument>(reply.arguments().value(1)), items);
    return items;
}

void StatusNotifierPanel::ClickMenuItem(const QString& item, const QString& menu, int id) {
    Call(item, menu, kMenu, u"Event"_qs,
         {id, u"clicked"_qs, QVariant::fromValue(QDBusVariant(0)), 0u});
}

} // namespace tw::test
