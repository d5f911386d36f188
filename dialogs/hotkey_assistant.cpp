#include "dialogs/hotkey_assistant.h"

#include "base/error.h"
#include "dialogs/hotkey_text_check.h"
#include "dialogs/hotkey_writer.h"
#include "dialogs/learn_list.h"
#include "dialogs/pictures.h"
#include "midi/midi_inputs.h"
#include "midi/short_message.h"
#include "store/hotkey_store.h"
#include "store/settings_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tonvarra::dialogs {

namespace {

template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

constexpr const char* kWaiting = "Waiting for a MIDI message...";

[[nodiscard]] midi::MessageSink LearnSink(HotkeyAssistant* assistant) {
    return midi::MessageSink::bind<&HotkeyAssistant::learnMessage>(assistant);
}

} // namespace

HotkeyAssistant::HotkeyAssistant(midi::MidiInputs& midi, store::HotkeyStore& store,
                                 keys::KeyboardPort& keyboard, Prompts& prompts, QWidget* mainWindow)
    : midi_(midi)
    , store_(store)
    , keyboard_(keyboard)
    , prompts_(prompts, *this)
    , mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("hotkeyAssistant"));
    setWindowTitle(QStringLiteral("Assistent"));
    setWindowIcon(ProgramIcon());
    build();
    resize(480, 360);
}

HotkeyAssistant::~HotkeyAssistant() {
    if (midi_.sink() == LearnSink(this))
        midi_.setSink({});
}

void HotkeyAssistant::build() {
    pages_ = Named(new QStackedWidget(this), "wizardPages");

    auto* play = Named(new QWidget, "playPage");
    auto* playLayout = new QVBoxLayout(play);
    playLayout->addWidget(
        Heading(QStringLiteral("1. Play the pad, key or control that should start the hotkey."), play));
    heard_ = Named(new QLabel(QString::fromLatin1(kWaiting), play), "heardLabel");
    playLayout->addWidget(heard_);
    auto* again = Named(new QPushButton(QStringLiteral("Listen again"), play), "listenAgainButton");
    connect(again, &QPushButton::clicked, this, &HotkeyAssistant::listenAgain);
    playLayout->addWidget(again, 0, Qt::AlignLeft);
    playLayout->addWidget(new QLabel(QStringLiteral("Nothing arrives? Tick your MIDI device:"), play));
    devices_ = Named(new QListWidget(play), "deviceList");
    connect(devices_, &QListWidget::itemChanged, this, &HotkeyAssistant::deviceTicked);
    playLayout->addWidget(devices_, 1);

    auto* action = Named(new QWidget, "actionPage");
    auto* actionLayout = new QVBoxLayout(action);
    actionLayout->addWidget(Heading(QStringLiteral("2. What should happen?"), action));
    once_ = Named(new QRadioButton(QStringLiteral("Type these keys once"), action), "onceButton");
    hold_ =
        Named(new QRadioButton(QStringLiteral("Type them again and again while the control is held"), action),
              "holdButton");
    once_->setChecked(true);
    keys_ = Named(new QLineEdit(action), "keysEdit");
    keys_->setPlaceholderText(QStringLiteral("for example: abc, ^s, {TAB 3}, {F5}"));
    keysCheck_ = Named(new QLabel(action), "keysCheck");
    keysCheck_->setWordWrap(true);
    connect(keys_, &QLineEdit::textChanged, this, &HotkeyAssistant::checkKeys);
    connect(keys_, &QLineEdit::returnPressed, this, &HotkeyAssistant::next);
    actionLayout->addWidget(once_);
    actionLayout->addWidget(hold_);
    actionLayout->addWidget(new QLabel(QStringLiteral("Keys:"), action));
    actionLayout->addWidget(keys_);
    actionLayout->addWidget(keysCheck_);
    actionLayout->addStretch(1);

    auto* naming = Named(new QWidget, "namePage");
    auto* nameLayout = new QVBoxLayout(naming);
    nameLayout->addWidget(Heading(QStringLiteral("3. A name for the hotkey:"), naming));
    name_ = Named(new QLineEdit(naming), "nameEdit");
    connect(name_, &QLineEdit::textChanged, this, &HotkeyAssistant::updateButtons);
    connect(name_, &QLineEdit::returnPressed, this, &HotkeyAssistant::next);
    nameLayout->addWidget(name_);
    nameLayout->addStretch(1);

    auto* done = Named(new QWidget, "donePage");
    auto* doneLayout = new QVBoxLayout(done);
    doneLayout->addWidget(Heading(QStringLiteral("4. Done. Finish keeps the hotkey:"), done));
    summary_ = Named(new QLabel(done), "summaryLabel");
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::PlainText);
    doneLayout->addWidget(summary_);
    doneLayout->addStretch(1);

    for (QWidget* page : {play, action, naming, done})
        pages_->addWidget(page);

    backButton_ = Named(new QPushButton(QStringLiteral("Back"), this), "backButton");
    nextButton_ = Named(new QPushButton(QStringLiteral("Next"), this), "nextButton");
    finishButton_ = Named(new QPushButton(QStringLiteral("Finish"), this), "finishButton");
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");
    for (QPushButton* b : {backButton_, nextButton_, finishButton_, cancel})
        b->setAutoDefault(false);
    connect(backButton_, &QPushButton::clicked, this, &HotkeyAssistant::back);
    connect(nextButton_, &QPushButton::clicked, this, &HotkeyAssistant::next);
    connect(finishButton_, &QPushButton::clicked, this, &HotkeyAssistant::finish);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {backButton_, nextButton_, finishButton_, cancel})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);
}

HotkeyAssistant::Step HotkeyAssistant::step() const {
    return static_cast<Step>(pages_->currentIndex());
}

void HotkeyAssistant::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Every showing starts a new hotkey from the first step.
    once_->setChecked(true);
    keys_->clear();
    name_->clear();
    fillDevices();
    goTo(Step::Play);
    listenAgain();
    midi_.setSink(LearnSink(this));
}

void HotkeyAssistant::done(int result) {
    QDialog::done(result);
    // Hidden, the assistant takes no messages: hotkeys fire again at once.
    midi_.setSink(store_.messageSink());
    if (mainWindow_ != nullptr)
        mainWindow_->setEnabled(true);
}

void HotkeyAssistant::fillDevices() {
    const QSignalBlocker blocker(devices_);
    devices_->clear();
    const store::CheckList& enabled = store_.deviceList();
    // The rows of the store's device list, absent devices included, so that a
    // finish keeps their ticks.
    const auto& names = store_.deviceNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(names[i]), devices_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(i < enabled.size() && enabled.ticked(i) ? Qt::Checked : Qt::Unchecked);
    }
}

void HotkeyAssistant::deviceTicked(QListWidgetItem* item) {
    const int i = devices_->row(item);
    if (i < 0 || static_cast<std::size_t>(i) >= store_.deviceNames().size())
        return;
    const std::string name = store_.deviceNames()[static_cast<std::size_t>(i)];
    try {
        if (item->checkState() != Qt::Checked)
            midi_.close(name);
        else if (store_.deviceConnected(name))
            midi_.open(name);
    } catch (const Error& e) {
        prompts_.error(QString::fromStdString(e.what()));
    }
}

void HotkeyAssistant::learnMessage(std::string_view, std::span<const std::uint8_t> message) {
    const std::optional<midi::ShortMessage> m = midi::AsShortMessage(message);
    if (!m)
        return; // a system-exclusive message is no control being played
    const std::uint8_t status = m->status;
    const std::uint8_t data1 = m->data1;
    const std::uint8_t data2 = m->data2;
    // Clock and sensing run by themselves, and a release is no control being played.
    const bool realTime = status >= 0xF8;
    const bool release =
        (status & 0xF0) == 0x80 || (((status & 0xF0) == 0x90 || (status & 0xF0) == 0xB0) && data2 == 0);
    if (realTime || release || taken_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this, status, data1, data2] { take(status, data1, data2); }, Qt::QueuedConnection);
}

void HotkeyAssistant::take(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    if (!taken_.load())
        return; // "Listen again" came first
    // A note or a controller fires on any press and lets go on its release, as "Only on key down".
    const std::uint8_t kind = status & 0xF0;
    event_ = LearnEventText(status, data1, data2);
    if (kind == 0x90 || kind == 0xB0)
        event_ = event_.left(7) + QStringLiteral(" $d");
    heard_->setText(LearnEventWords(status, data1, data2));
    updateButtons();
}

void HotkeyAssistant::listenAgain() {
    event_.clear();
    heard_->setText(QString::fromLatin1(kWaiting));
    taken_.store(false);
    updateButtons();
}

void HotkeyAssistant::checkKeys() {
    QStringList lines;
    if (const auto refusal = HotkeyTextRefusal(QStringLiteral("The keys"), keys_->text()))
        lines.append(*refusal);
    lines += KeySequenceProblems(keyboard_, keys_->text());
    lines += RepeatCountWarnings(keys_->text());
    keysCheck_->setText(lines.join(QLatin1Char('\n')));
    updateButtons();
}

bool HotkeyAssistant::stepIsDone() const {
    switch (step()) {
    case Step::Play:
        return !event_.isEmpty();
    case Step::Action:
        return !keys_->text().isEmpty() && !HotkeyTextRefusal(QString(), keys_->text());
    case Step::Name:
        return !name_->text().trimmed().isEmpty() && !HotkeyTextRefusal(QString(), name_->text());
    case Step::Done:
        return true;
    }
    return false;
}

void HotkeyAssistant::updateButtons() {
    const bool last = step() == Step::Done;
    backButton_->setEnabled(step() != Step::Play);
    nextButton_->setVisible(!last);
    nextButton_->setEnabled(stepIsDone());
    finishButton_->setVisible(last);
}

void HotkeyAssistant::goTo(Step to) {
    pages_->setCurrentIndex(static_cast<int>(to));
    // The field of each step takes the typing at once.
    switch (to) {
    case Step::Play:
        break;
    case Step::Action:
        keys_->setFocus();
        break;
    case Step::Name:
        name_->setFocus();
        break;
    case Step::Done:
        summary_->setText(QStringLiteral("Name: %1\nControl: %2 (%3)\nKeys: %4, %5")
                              .arg(name_->text(), heard_->text(),
                                   event_.endsWith(QLatin1String("$d")) ? QStringLiteral("any press")
                                                                        : QStringLiteral("exactly this"),
                                   keys_->text(),
                                   hold_->isChecked()
                                       ? QStringLiteral("typed again and again until it is let go")
                                       : QStringLiteral("typed once")));
        finishButton_->setFocus();
        break;
    }
    updateButtons();
}

void HotkeyAssistant::next() {
    if (stepIsDone() && step() != Step::Done)
        goTo(static_cast<Step>(static_cast<int>(step()) + 1));
}

void HotkeyAssistant::back() {
    if (step() != Step::Play)
        goTo(static_cast<Step>(static_cast<int>(step()) - 1));
}

void HotkeyAssistant::finish() {
    if (!store_.tableHasFile()) {
        prompts_.message(
            QStringLiteral("No hotkey file is loaded that could keep the hotkey. Please create or "
                           "select a file first."));
        return;
    }
    if (!ConfirmHotkey(store_, event_, keys_->text(), std::nullopt, prompts_))
        return;
    store::HotkeyEntry entry;
    entry.name = name_->text().toStdString();
    entry.event = event_.toStdString();
    entry.keys = keys_->text().toStdString();
    entry.action =
        store::StoredAction(hold_->isChecked() ? store::Action::HoldUntilRelease : store::Action::Once);
    DeviceTicks devices;
    for (int i = 0; i < devices_->count(); ++i)
        devices.emplace_back(devices_->item(i)->text().toStdString(),
                             devices_->item(i)->checkState() == Qt::Checked);
    // A failed save does not wait for OK: the hotkeys go on firing while it is read.
    QStringList failures;
    WriteHotkey(store_, std::nullopt, std::move(entry), devices, failures);
    for (const QString& text : failures)
        prompts_.notice(text);
    accept();
}

} // namespace tonvarra::dialogs
