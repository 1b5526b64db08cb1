/*
 * Gives the main window's controls names that screen readers announce. Each control is found by
 * its numeric id, which is also its object name written in decimal, and gets a fixed English
 * label.
 */
#include "app/accessible_names.h"

#include "app/control_ids.h"
#include "archives/file_list_ctrl.h"

#include <QWidget>

void NameMainWindowControls(QWidget& dialog) {
    using namespace ids;
    static const std::pair<int, const char16_t*> names[] = {
        {IDC_ARCHIVE_LIST, u"List of archives to extract"},
        {IDC_HISTORY_LIST, u"Extraction history"},
        {IDC_VIEW_SWITCH, u"Switch view"},
        {IDC_SETTINGS, u"Settings"},
        {IDC_WEB_SITE, u"Tamblewick website"},
        {IDC_EMAIL, u"E-mail the author"},
        {IDC_ARCHIVE_BAR, u"Progress of the current archive"},
        {IDC_ARCHIVE_COUNTER, u"Entries of the current archive"},
        {IDC_OVERALL_BAR, u"Progress of all archives"},
        {IDC_OVERALL_COUNTER, u"Archives done"},
        {IDC_STATUS, u"Status"},
        {IDC_STOP, u"Stop"},
    };
    for (const auto& [id, name] : names) {
        // An id with no child of that object name is skipped. A FileListCtrl gets the name through
        // its own SetAccessibleName, not through QWidget's.
        QWidget* control = dialog.findChild<QWidget*>(QString::number(id));
        if (auto* list = qobject_cast<FileListCtrl*>(control))
            list->SetAccessibleName(QString::fromUtf16(name));
        else if (control)
            control->setAccessibleName(QString::fromUtf16(name));
    }
}
