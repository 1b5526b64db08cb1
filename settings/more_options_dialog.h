#pragma once

#include <QDialog>
#include <array>

class QCheckBox;

// The choices beyond the settings dialog's own, in its look. "Apply" stores them and closes;
// the cancel command (Escape) closes and leaves everything as it was.
class MoreOptionsDialog : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IDC_APPLY = 1,
        IDC_TRY_EARLIER_PASSWORDS = 1113,
        IDC_RUN_NOTIFICATION = 1114,
        IDC_SMART_NAME_FOLDER = 1115,
        IDC_KEEP_BOTH = 1116,
    };

    explicit MoreOptionsDialog(QWidget* parent = nullptr);

    void accept() override;

private:
    std::array<QCheckBox*, 4> boxes_{};
};
