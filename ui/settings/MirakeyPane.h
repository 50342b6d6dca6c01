#pragma once

#include "ui/settings/MirakeyPaneModel.h"

#include <QUuid>
#include <QWidget>

#include <map>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vidmira {
struct SettingsContext;
}

namespace vidmira::ui {

// The Mirakey tab: the dongle's connection and the choice of dongle, friendly names, the
// release of held inputs and firmware flashing. Follows every change of the dongle
// controller, the friendly names and the flasher, wherever it was made.
class MirakeyPane : public QWidget, private MirakeyPaneActions {
    Q_OBJECT

public:
    explicit MirakeyPane(SettingsContext& context, QWidget* parent = nullptr);
    ~MirakeyPane() override;

    MirakeyPaneState state() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct NameRow {
        QWidget* widget = nullptr;
        QLineEdit* field = nullptr;
        QPushButton* clear = nullptr;
        QLabel* advertised = nullptr;
        // While the user types, the field keeps what was typed: the store trims each edit,
        // and showing that back would swallow a space before the next word.
        bool editing = false;
    };

    void connectTo(const QUuid& id) override;
    void disconnect() override;
    void releaseAllInputs() override;
    void setFriendlyName(const QString& name, const QUuid& id) override;
    void flash(const FirmwareVolume& volume) override;

    void refresh();
    void reconcileFirmwareSelection();
    void showNameRows(const std::vector<FriendlyNameRow>& rows);
    NameRow& nameRow(const QUuid& id);
    void setEditing(const QUuid& id, bool editing);

    SettingsContext& context_;

    QLabel* status_ = nullptr;
    QLabel* scanningNote_ = nullptr;
    QWidget* deviceRow_ = nullptr;
    QComboBox* devicePicker_ = nullptr;
    QLabel* discoveryHint_ = nullptr;
    QVBoxLayout* nameRowsLayout_ = nullptr;
    std::map<QUuid, NameRow> nameRows_;
    QPushButton* release_ = nullptr;
    QLabel* noPicoNote_ = nullptr;
    QWidget* firmwareRow_ = nullptr;
    QComboBox* firmwarePicker_ = nullptr;
    QWidget* flashRow_ = nullptr;
    QPushButton* flashButton_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* flasherStatus_ = nullptr;
};

} // namespace vidmira::ui
