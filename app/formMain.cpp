// The window frame: its controls and their layout, the start-up, and choosing
// the file.

#include "app/formMain.h"

#include "app/ListBox.h"
#include "profile/IniFile.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

// The program's icon, 16 colours, as XPM source.
#include "app/quillmere-16.xpm"
#include "app/quillmere-32.xpm"

namespace {

// The control positions are twips from the top left corner of the client
// area; 1440 twips make an inch at the screen's logical resolution.
int twipsToPixels(int twips, int logicalDpi)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) * logicalDpi / 1440.0));
}

// Client area, in twips.
constexpr int ClientWidth = 6015;
constexpr int ClientHeight = 4500;

// "MS UI Gothic" is the face the layout was drawn for; where it is missing the
// Japanese captions fall back to the next face that is installed.
QFont windowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPointSize(9);
    return font;
}

// The boxes were laid out for a face narrower than the Japanese faces found
// here: at 9 points "コメント" needs about 48 pixels where its label has 33.
// Rather than cut the caption or move the boxes, a caption that does not fit
// the room its control draws it in is drawn in the same face, narrowed just
// enough to fit.
void fitCaption(QWidget *control, const QString &caption, int room)
{
    const int needed = QFontMetrics(control->font()).horizontalAdvance(caption);
    if (needed <= room || needed <= 0 || room <= 0)
        return;
    QFont narrow = control->font();
    for (int stretch = std::max(50, 100 * room / needed); stretch >= 50; --stretch) {
        narrow.setStretch(stretch);
        if (QFontMetrics(narrow).horizontalAdvance(caption) <= room)
            break;
    }
    control->setFont(narrow);
}

void fitCaption(QLabel *label)
{
    fitCaption(label, label->text(), label->contentsRect().width());
}

void fitCaption(QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    fitCaption(button, button->text(), room.width());
}

// Qt 6 asks for the names of file types ("Folder", "%1 File", ...) under
// QAbstractFileIconProvider, where Qt 5 asked under QFileDialog; Qt's Japanese
// catalogue still files them under the old name. Looks them up there.
class FileTypeNames : public QTranslator {
public:
    FileTypeNames(const QTranslator *catalogue, QObject *parent)
        : QTranslator(parent),
          m_catalogue(catalogue)
    { }
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        return m_catalogue->translate("QFileDialog", sourceText, disambiguation, n);
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator *m_catalogue;
};

// Qt's own texts (the file dialog, the text boxes' menus, the message boxes'
// buttons) in Japanese like the window's, whatever the locale says, and the
// Japanese locale for what Qt words by it (the names of file types). Once per
// application: the translator is the application's child, where the next
// window finds it, installed or not. Without the file Qt's texts stay as they
// are and nothing else changes.
void installQtTranslation()
{
    QCoreApplication *const app = QCoreApplication::instance();
    const QString name = QStringLiteral("qtbase_ja");
    if (!app || app->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto *catalogue = new QTranslator(app);
    catalogue->setObjectName(name);
    if (!catalogue->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(catalogue);
    QCoreApplication::installTranslator(new FileTypeNames(catalogue, catalogue));
}

// The dialog's file list writes sizes and dates in the system's locale, which
// on a machine left at C or English reads "2 bytes" and "22 Dec 2026" amid
// Japanese. Writes them as a Japanese locale does.
class JapaneseFileDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != SizeColumn && index.column() != DateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == DateColumn)
            return m_locale.toString(files->lastModified(source), QLocale::ShortFormat);
        // Qt shows no size for a folder.
        return files->isDir(source) ? QString() : m_locale.formattedDataSize(files->size(source));
    }

private:
    // The columns of QFileSystemModel.
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
    const QLocale m_locale{QLocale::Japanese, QLocale::Japan};
};

// Qt sizes the detail view's size, type and date columns for English samples
// ("128.88 GB", "mp3Folder", "10/29/81 02:02PM"), which cut the Japanese
// texts; sizes them for Japanese ones, and widens the dialog by what they
// add, so that the name column keeps its room. The user can still drag them.
void fitDetailColumns(QFileDialog *dialog)
{
    auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView *header = details->header();
    const QFontMetrics metrics(details->font());
    const int padding = 2 * metrics.averageCharWidth() + details->style()->pixelMetric(QStyle::PM_HeaderMargin) * 2;
    const QString samples[] = {QStringLiteral("1023 バイト"), QStringLiteral("平文テキストドキュメント"),
                               QStringLiteral("2026/12/31 23:59")};
    int added = 0;
    for (int column = 1; column <= 3; ++column) {
        const int width = metrics.horizontalAdvance(samples[column - 1]) + padding;
        added += std::max(0, width - header->sectionSize(column));
        header->resizeSection(column, std::max(width, header->sectionSize(column)));
    }
    dialog->resize(dialog->sizeHint().width() + added, dialog->sizeHint().height());
}

// A box that the user cannot type into, in the button-face colour so that it
// reads as a display rather than an input. Its colours are the palette's
// button face and button text, taken again whenever the palette changes, so
// that a theme switched while the program runs keeps the text readable.
class DisplayBox : public QLineEdit {
public:
    explicit DisplayBox(QWidget *parent)
        : QLineEdit(parent)
    {
        setReadOnly(true);
        useButtonColours();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange && !m_adjusting)
            useButtonColours();
        QLineEdit::changeEvent(event);
    }

private:
    void useButtonColours()
    {
        m_adjusting = true;
        // An empty palette gives back what the window passes down, without
        // the colours this box set from the palette before.
        setPalette(QPalette());
        QPalette palette = this->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Button));
            palette.setColor(group, QPalette::Text, palette.color(group, QPalette::ButtonText));
        }
        setPalette(palette);
        m_adjusting = false;
    }

    bool m_adjusting = false;
};

} // namespace

formMain::formMain(QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    installQtTranslation();
    setWindowTitle(QStringLiteral("Quillmere"));
    setFont(windowFont());

    // From the drawings compiled in: reading them as image files would load
    // every image format plugin at start-up.
    QIcon icon;
    icon.addPixmap(QPixmap(quillmere_32));
    icon.addPixmap(QPixmap(quillmere_16));
    setWindowIcon(icon);

    setFixedSize(twipsToPixels(ClientWidth, logicalDpiX()), twipsToPixels(ClientHeight, logicalDpiY()));

    createControls();
    setAccessibility();

    connect(cmdFileBrowse, &QPushButton::clicked, this, &formMain::cmdFileBrowse_Click);
    connect(cmdOpen, &QPushButton::clicked, this, &formMain::cmdOpen_Click);
    connect(cmdSave, &QPushButton::clicked, this, &formMain::cmdSave_Click);
    connect(txtFile, &QLineEdit::textChanged, this, &formMain::txtFile_Change);
    txtFile->installEventFilter(this);
    connectListHandlers();

    // The first control in the focus order; it takes the focus when the
    // window is first activated.
    lstGroup->setFocus();

    Form_Load();
}

formMain::~formMain() = default;

void formMain::createControls()
{
    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    const auto place = [dpiX, dpiY](QWidget *control, const char *name, int left, int top, int width, int height) {
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(twipsToPixels(left, dpiX), twipsToPixels(top, dpiY), twipsToPixels(width, dpiX),
                             twipsToPixels(height, dpiY));
    };
    const auto label = [this, &place](const char *name, const QString &caption, int left, int top, int width,
                                      int height) {
        auto *control = new QLabel(caption, this);
        control->setFocusPolicy(Qt::NoFocus);
        place(control, name, left, top, width, height);
        fitCaption(control);
        return control;
    };
    const auto button = [this, &place](const char *name, const QString &caption, int left, int top, int width,
                                       int height, bool enabled) {
        auto *control = new QPushButton(caption, this);
        // Enter activates a button only where this window says so (the file
        // box), never the button that happens to hold the focus.
        control->setAutoDefault(false);
        control->setEnabled(enabled);
        place(control, name, left, top, width, height);
        fitCaption(control);
        return control;
    };
    const auto box = [&place](QLineEdit *control, const char *name, int left, int top, int width, int height) {
        // A path, a comment or an information line is as long as it is: no
        // cut at the default 32767 characters.
        control->setMaxLength(std::numeric_limits<int>::max());
        place(control, name, left, top, width, height);
        return control;
    };
    const auto textBox = [this, &box](const char *name, int left, int top, int width, int height) {
        return box(new QLineEdit(this), name, left, top, width, height);
    };
    const auto displayBox = [this, &box](const char *name, int left, int top, int width, int height) {
        return box(new DisplayBox(this), name, left, top, width, height);
    };
    const auto listBox = [this, &place](const char *name, int left, int top, int width, int height) {
        auto *control = new ListBox(this);
        place(control, name, left, top, width, height);
        return control;
    };

    lblFile = label("lblFile", QStringLiteral("Search.iniの場所"), 180, 180, 1335, 195);
    txtFile = displayBox("txtFile", 1560, 120, 2715, 285);
    cmdFileBrowse = button("cmdFileBrowse", QStringLiteral("..."), 4320, 120, 255, 315, true);
    cmdOpen = button("cmdOpen", QStringLiteral("開く"), 4740, 120, 555, 315, false);
    cmdSave = button("cmdSave", QStringLiteral("保存"), 5340, 120, 555, 315, false);
    lblList = label("lblList", QStringLiteral("リスト"), 180, 660, 615, 195);
    cmdUp = button("cmdUp", QStringLiteral("↑"), 840, 540, 555, 315, false);
    cmdDown = button("cmdDown", QStringLiteral("↓"), 1440, 540, 555, 315, false);
    cmdDelete = button("cmdDelete", QStringLiteral("削除"), 2040, 540, 555, 315, false);
    lstList = listBox("lstList", 120, 900, 2655, 3120);
    cmdInsertEngine = button("cmdInsertEngine", QStringLiteral("<"), 2880, 900, 255, 555, false);
    cmdInsertGroup = button("cmdInsertGroup", QStringLiteral("<"), 2880, 2520, 255, 555, false);
    cmdInsertComment = button("cmdInsertComment", QStringLiteral("<"), 2880, 3720, 255, 255, false);
    lblEngine = label("lblEngine", QStringLiteral("検索エンジン"), 3420, 660, 1095, 195);
    // The two edit buttons have no command behind them and stay disabled.
    cmdEditEngine = button("cmdEditEngine", QStringLiteral("編集"), 5340, 540, 555, 315, false);
    lstEngine = listBox("lstEngine", 3240, 900, 2655, 1140);
    lblGroup = label("lblGroup", QStringLiteral("グループ"), 3420, 2280, 855, 195);
    cmdEditGroup = button("cmdEditGroup", QStringLiteral("編集"), 5340, 2160, 555, 315, false);
    lstGroup = listBox("lstGroup", 3240, 2520, 2655, 1140);
    lblComment = label("lblComment", QStringLiteral("コメント"), 3240, 3780, 495, 195);
    txtComment = textBox("txtComment", 3780, 3720, 2115, 270);
    txtMessage = displayBox("txtMessage", 120, 4140, 5775, 270);

    // The keyboard focus order; labels are not part of it.
    QWidget *const order[] = {lstGroup, lstEngine, cmdEditEngine,  cmdEditGroup,    txtFile,          cmdFileBrowse,
                              cmdOpen,  cmdSave,   txtComment,     txtMessage,      cmdInsertComment, cmdDelete,
                              cmdDown,  cmdUp,     cmdInsertGroup, cmdInsertEngine, lstList};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // For the mouse, what the buttons whose caption is a symbol do, and why
    // the edit buttons never do anything.
    cmdFileBrowse->setToolTip(QStringLiteral("編集する Search.ini を選びます"));
    cmdUp->setToolTip(QStringLiteral("リストの選択中の項目を1つ上へ移動します"));
    cmdDown->setToolTip(QStringLiteral("リストの選択中の項目を1つ下へ移動します"));
    cmdInsertEngine->setToolTip(QStringLiteral("選んだ検索エンジンをリストの選択中の項目の前に挿入します"));
    cmdInsertGroup->setToolTip(QStringLiteral("選んだグループをリストの選択中の項目の前に挿入します"));
    cmdInsertComment->setToolTip(QStringLiteral("コメント欄の文字列をリストの選択中の項目の前に挿入します"));
    cmdEditEngine->setToolTip(QStringLiteral("検索エンジンの編集はできません"));
    cmdEditGroup->setToolTip(QStringLiteral("グループの編集はできません"));
}

QFileDialog *formMain::fileOpenDialog()
{
    if (m_fileOpenDialog)
        return m_fileOpenDialog;
    // Made at its first use, not with the window: building Qt's dialog costs
    // as much as the rest of the start-up. Kept from then on, so that it
    // keeps its folder and filter choice from one use to the next. Qt's own
    // dialog, so that it behaves the same on every desktop.
    auto *dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("FileOpenDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The shown names keep their own "(*.ini)"; the pattern in the last
    // parentheses is what matches. "*" rather than "*.*", so that the last
    // choice shows files without a dot as well.
    dialog->setNameFilters({QStringLiteral("Search.ini (Search.ini)"), QStringLiteral("INIファイル(*.ini) (*.ini)"),
                            QStringLiteral("すべてのファイル(*.*) (*)")});
    dialog->selectNameFilter(dialog->nameFilters().constFirst());
    dialog->setProxyModel(new JapaneseFileDetails(dialog));
    fitDetailColumns(dialog);
    m_fileOpenDialog = dialog;
    return dialog;
}

void formMain::Form_Load()
{
    m_ini = std::make_unique<profile::IniFile>();
    m_ini->setDefaultInt(0);
    m_ini->setDefaultString(QString());
}

void formMain::cmdFileBrowse_Click()
{
    QFileDialog *const dialog = fileOpenDialog();
    if (!m_confirmedPath.isEmpty())
        dialog->selectFile(m_confirmedPath);
    if (dialog->exec() == QDialog::Accepted) {
        const QStringList files = dialog->selectedFiles();
        if (!files.isEmpty())
            m_confirmedPath = files.constFirst();
    }
    // A cancel leaves the path confirmed last (none at first) in the box.
    txtFile->setText(m_confirmedPath);
    txtFile->setFocus();
}

void formMain::txtFile_Change()
{
    const bool named = !txtFile->text().isEmpty();
    cmdOpen->setEnabled(named);
    cmdSave->setEnabled(named);
}

void formMain::txtFile_GotFocus()
{
    cmdOpen->setDefault(true);
}

void formMain::txtFile_LostFocus()
{
    cmdOpen->setDefault(false);
}

bool formMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFile) {
        switch (event->type()) {
        case QEvent::FocusIn:
            txtFile_GotFocus();
            break;
        case QEvent::FocusOut:
            txtFile_LostFocus();
            break;
        case QEvent::KeyPress: {
            // A plain widget has no default button of its own: Enter in the
            // file box presses "開く" while it is the default.
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && cmdOpen->isDefault()) {
                if (cmdOpen->isEnabled())
                    cmdOpen->click();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void formMain::keyPressEvent(QKeyEvent *event)
{
    // The window is not a dialog: Escape does not close it, and Enter
    // outside the file box presses nothing.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
