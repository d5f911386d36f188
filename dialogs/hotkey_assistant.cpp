#include "dialogs/hotkey_assistant.h"

#include "dialogs/learn_list.h"
#include "midi/midi_inputs.h"
#include "midi/short_message.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tonvarra::dialogs {

namespace {

template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

HotkeyAssistant::HotkeyAssistant(midi::MidiInputs& midi, QWidget* parent)
    : QDialog(parent)
    , midi_(midi) {
    setObjectName(QStringLiteral("hotkeyAssistant"));
    setWindowTitle(QStringLiteral("Assistent"));

    auto* devices = Named(new QListWidget(this), "deviceList");
    for (const std::string& name : midi_.names()) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), devices);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    auto* learnView = Named(new QListWidget(this), "learnView");
    learn_ = new LearnList(lock_, learnView, this);

    // Controls that nothing reads or writes yet; they are where a wizard would go.
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    layout->addWidget(Named(new QLineEdit(this), "nameEdit"), 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Midi event:"), this), 1, 0);
    layout->addWidget(Named(new QLineEdit(this), "eventEdit"), 1, 1);
    layout->addWidget(
        Named(new QCheckBox(QStringLiteral("Velocity independent"), this), "velocityIndependentBox"), 2, 1);
    layout->addWidget(devices, 3, 0, 1, 2);
    layout->addWidget(Named(new QCheckBox(QStringLiteral("Select all"), this), "selectAllBox"), 4, 0, 1, 2);
    layout->addWidget(learnView, 0, 2, 5, 1);
    layout->addWidget(Named(new QPushButton(QStringLiteral("Done"), this), "doneButton"), 5, 2);
    resize(640, 480);

    midi_.setSink(midi::MessageSink::bind<&HotkeyAssistant::learnMessage>(this));
}

HotkeyAssistant::~HotkeyAssistant() {
    if (midi_.sink() == midi::MessageSink::bind<&HotkeyAssistant::learnMessage>(this))
        midi_.setSink({});
}

void HotkeyAssistant::learnMessage(std::string_view, std::span<const std::uint8_t> message) {
    if (const std::optional<midi::ShortMessage> m = midi::AsShortMessage(message))
        learn_->add(m->status, m->data1, m->data2);
}

} // namespace tonvarra::dialogs
