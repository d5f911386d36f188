#include "dialogs/hotkey_dialog_impl.h"
#include "dialogs/hotkey_text_check.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tonvarra::dialogs {

namespace {

// What the key-sequence language really does (the README's table says the same).
const QStringList kSyntaxHelp = {
    QStringLiteral("Letters and digits are typed as written: abc, ABC (with Shift)."),
    QString(),
    QStringLiteral("Keys by name, in curly braces:"),
    QStringLiteral("  {TAB}{TAB}E   {ENTER}   {F5}   {LEFT}"),
    QStringLiteral("  {TAB 3} = Tab three times; a count below 1 types nothing"),
    QStringLiteral("  ~ = Enter"),
    QString(),
    QStringLiteral("Modifiers, held for the next key or the next group in round braces:"),
    QStringLiteral("  + = Shift    ^ = Control    % = Alt"),
    QStringLiteral("  ^s = Control+s    ^+a = Control+Shift+a"),
    QStringLiteral("  +(ab)c = Shift held over a and b, then c alone"),
    QString(),
    QStringLiteral("To type + ^ % ~ ( ) { } themselves, put them in curly braces:"),
    QStringLiteral("  {^} types ^    {+} types +    {{} types {    {}} types }"),
    QStringLiteral("  Round braces only group: ^%(^) types nothing."),
};

} // namespace

void HotkeyDialog::Impl::build() {
    auto* pageButtons = new QHBoxLayout;
    pages = Named(new QStackedWidget(&dialog), "pages");
    const char* pageNames[] = {"General", "Midi Input", "Output"};
    const char* buttonNames[] = {"pageGeneral", "pageMidiInput", "pageOutput"};
    pages->addWidget(buildGeneral());
    pages->addWidget(buildMidiInput());
    pages->addWidget(buildOutput());
    for (int i = 0; i < 3; ++i) {
        auto* button = Named(new QPushButton(QString::fromLatin1(pageNames[i]), &dialog), buttonNames[i]);
        QObject::connect(button, &QPushButton::clicked, &dialog, [this, i] { pages->setCurrentIndex(i); });
        pageButtons->addWidget(button);
    }
    pages->setCurrentIndex(0);

    auto* okButton = Named(new QPushButton(QStringLiteral("OK"), &dialog), "okButton");
    auto* cancelButton = Named(new QPushButton(QStringLiteral("Cancel"), &dialog), "cancelButton");
    auto* applyButton = Named(new QPushButton(QStringLiteral("Apply"), &dialog), "applyButton");
    for (QPushButton* b : {okButton, cancelButton, applyButton})
        b->setAutoDefault(false);
    QObject::connect(okButton, &QPushButton::clicked, &dialog, [this] { ok(); });
    QObject::connect(cancelButton, &QPushButton::clicked, &dialog, [this] { cancel(); });
    QObject::connect(applyButton, &QPushButton::clicked, &dialog, [this] { (void)dialog.apply(); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(okButton);
    bottom->addWidget(cancelButton);
    bottom->addWidget(applyButton);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(pageButtons);
    layout->addWidget(pages, 1);
    layout->addLayout(bottom);
}

QWidget* HotkeyDialog::Impl::buildGeneral() {
    auto* page = Named(new QWidget, "generalPage");
    auto* layout = new QVBoxLayout(page);
    nameEdit = Named(new QLineEdit(page), "nameEdit");
    descriptionEdit = Named(new QPlainTextEdit(page), "descriptionEdit");
    layout->addWidget(new QLabel(QStringLiteral("Name:"), page));
    layout->addWidget(nameEdit);
    layout->addWidget(new QLabel(QStringLiteral("Description:"), page));
    layout->addWidget(descriptionEdit, 1);
    return page;
}

QWidget* HotkeyDialog::Impl::buildMidiInput() {
    auto* page = Named(new QWidget, "midiInputPage");
    eventEdit = Named(new QLineEdit(page), "eventEdit");
    eventEdit->setEnabled(false);
    velocityModeBox = Named(new QComboBox(page), "velocityModeBox");
    velocityModeBox->addItems({QStringLiteral("Standart (velocity depending)"),
                               QStringLiteral("Velocity independent"), QStringLiteral("Only on key down"),
                               QStringLiteral("Only on key up")});
    velocityModeBox->setPlaceholderText(QStringLiteral("Standart (velocity depending)"));
    velocityModeBox->setCurrentIndex(-1);
    velocityNote = Named(new QLabel(kVelocityIndependentNote, page), "velocityNote");
    velocityNote->setWordWrap(true);
    velocityNote->hide();
    deviceList = Named(new QListWidget(page), "deviceList");
    selectAllBox = Named(new QCheckBox(QStringLiteral("Select all"), page), "selectAllBox");
    learnView = Named(new QListWidget(page), "learnView");
    learn = new LearnList(learnLock, learnView, &dialog);

    QObject::connect(velocityModeBox, &QComboBox::currentIndexChanged, &dialog, [this](int i) {
        velocityModeChanged(i);
        showVelocityNote();
    });
    QObject::connect(eventEdit, &QLineEdit::textChanged, &dialog, [this] { showVelocityNote(); });
    QObject::connect(learnView, &QListWidget::itemClicked, &dialog, [this] { pickLearned(); });
    // A click on the tick changes the item and then reports the click; the pair is one click.
    QObject::connect(deviceList, &QListWidget::itemChanged, &dialog, [this](QListWidgetItem* item) {
        tickedJustNow = item;
        QTimer::singleShot(0, &dialog, [this] { tickedJustNow = nullptr; });
        deviceClicked(item);
    });
    QObject::connect(deviceList, &QListWidget::itemClicked, &dialog, [this](QListWidgetItem* item) {
        if (item != tickedJustNow)
            deviceClicked(item);
        tickedJustNow = nullptr;
    });
    QObject::connect(selectAllBox, &QCheckBox::clicked, &dialog, [this] { selectAllClicked(); });

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Midi event:"), page));
    left->addWidget(eventEdit);
    left->addWidget(new QLabel(QStringLiteral("Settings:"), page));
    left->addWidget(velocityModeBox);
    left->addWidget(velocityNote);
    left->addWidget(new QLabel(QStringLiteral("Input Devices:"), page));
    left->addWidget(deviceList, 1);
    left->addWidget(selectAllBox);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Select:"), page));
    right->addWidget(learnView, 1);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    return page;
}

QWidget* HotkeyDialog::Impl::buildOutput() {
    auto* page = Named(new QWidget, "outputPage");
    actionKindBox = Named(new QComboBox(page), "actionKindBox");
    actionKindBox->addItems({QStringLiteral("Keytroke (single)"), QStringLiteral("Keydown (hold)")});
    keysEdit = Named(new QLineEdit(kPlaceholder, page), "keysEdit");
    keysEdit->installEventFilter(&dialog);
    stopOnReleaseBox =
        Named(new QCheckBox(QStringLiteral("Stop on midi key release"), page), "stopOnReleaseBox");
    stopOnReleaseBox->setEnabled(false);
    // The style's own text and base colours: readable in light and dark themes.
    auto* help = Named(new QPlainTextEdit(kSyntaxHelp.join(QLatin1Char('\n')), page), "syntaxHelp");
    help->setReadOnly(true);
    auto* keyNames =
        Named(new QPushButton(QStringLiteral("Show all supported key names"), page), "keyNamesButton");

    QObject::connect(actionKindBox, &QComboBox::currentIndexChanged, &dialog,
                     [this](int i) { actionKindChanged(i); });
    QObject::connect(keyNames, &QPushButton::clicked, &dialog, [this] { showKeyNames(); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Outgoing action:"), page));
    layout->addWidget(actionKindBox);
    layout->addWidget(keysEdit);
    layout->addWidget(stopOnReleaseBox);
    layout->addWidget(new QLabel(QStringLiteral("Syntax Help:"), page));
    layout->addWidget(help, 1);
    layout->addWidget(keyNames);
    return page;
}

void HotkeyDialog::Impl::showVelocityNote() {
    velocityNote->setVisible(velocityModeBox->currentIndex() == 1 ||
                             IsVelocityIndependent(eventEdit->text()));
}

} // namespace tonvarra::dialogs
