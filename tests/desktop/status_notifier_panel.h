#pragma once

#include <QProcess>
#include <QString>
#include <map>

namespace tw::test {

// The panel's side of the bus, as desktops that show tray icons there have it: a watcher that
// icons register with (tw_status_notifier_host, a program of its own as a panel is), and the calls
// a panel makes to an icon. Every call serves events while it waits, so the icon may live in the
// calling process.
class StatusNotifierPanel {
public:
    StatusNotifierPanel();
    ~StatusNotifierPanel();
    StatusNotifierPanel(const StatusNotifierPanel&) = delete;
    StatusNotifierPanel& operator=(const StatusNotifierPanel&) = delete;

    bool Ready() const { return ready_; }
    // The bus name of the next icon that registers, or empty.
    QString NextItem();

    // What the panel shows of an icon.
    struct Item {
        QString title;
        QString toolTip;
        int iconWidth = 0; // of its first image
        QString iconName;
        bool itemIsMenu = true;
        QString menu; // the object path of its com.canonical.dbusmenu
    };
    static Item Properties(const QString& item);
    // The icon's click.
    static void Activate(const QString& item);
    // What a panel that shows no menu of its own asks for on a right click.
    static void ContextMenu(const QString& item);
    // The labels of the icon's menu, with their ids.
    static std::map<QString, int> MenuItems(const QString& item, const QString& menu);
    static void ClickMenuItem(const QString& item, const QString& menu, int id);

private:
    QProcess host_;
    bool ready_ = false;
};

} // namespace tw::test
