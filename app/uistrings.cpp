/*
 * Replaces the keys held by widgets with the texts found for them in the string set. Each lookup
 * goes through GetLangString, which opens the library and the set for the first non-empty key and
 * keeps both in one static state, so name, language and folders must be set before then. A form is
 * walked recursively: Component translates a widget by its kind and tells Children whether to go
 * deeper. The looked-up text overwrites the key, so a second pass over the same form would look up
 * texts instead of keys.
 */
#include "uistrings.h"

#include "lang/strings/babelset.h"
#include "platform/win32.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// NotLoaded leads to LoadFailed or Loaded, and Loaded to Released. Only ResetStringSetState
// returns to NotLoaded, so neither a failed load nor a release is followed by another attempt.
enum class LibraryState { NotLoaded, LoadFailed, Loaded, Released };

struct StringSetState {
    LibraryState library = LibraryState::NotLoaded;
    HMODULE module = nullptr;
    HSTRINGSET set = nullptr;
    PFN_getStringA getString = nullptr;
    PFN_freeStringSet freeSet = nullptr;
    QString baseName = QStringLiteral("xmlPennet"); // the program's own set
    QString language = QStringLiteral("us");
    QString testPrefix;
    QString programFolder;
    QString libraryFolder;
};

StringSetState& State() {
    static StringSetState state;
    return state;
}

// applicationDirPath ends without a separator; callers append file names directly, so it is added
// here.
QString RunningProgramFolder() {
    return QCoreApplication::applicationDirPath() + u'/';
}

QString FolderOrDefault(const QString& folder) {
    return folder.isEmpty() ? RunningProgramFolder() : folder;
}

// Loads the library and opens the set on the first call; answers whether texts can be
// read. A failed load is not tried again.
bool EnsureStringSet() {
    StringSetState& state = State();
    if (state.library == LibraryState::NotLoaded) {
        const std::u16string library =
            (FolderOrDefault(state.libraryFolder) + QStringLiteral("BabelsetA.dll"))
                .toStdU16String();
        // The altered search path makes Windows look for the library's own dependencies in the
        // library's folder instead of the program's.
        HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        // Handles up to 32 count as errors, as in the old LoadLibrary convention; null is covered
        // by the same test.
        if (reinterpret_cast<UINT_PTR>(module) <= 32) {
            state.library = LibraryState::LoadFailed;
            return false;
        }
        state.module = module;
        // Must be set before the marker lookup below: GetLangString enters this function again,
        // and only a state other than NotLoaded keeps that nested call from loading the library a
        // second time.
        state.library = LibraryState::Loaded;
        // The names carry the stdcall decoration of 32-bit Windows: @8 means eight bytes of
        // arguments, @4 four. An export that is not found gives null, which is tested before each
        // use.
        state.getString = reinterpret_cast<PFN_getStringA>(GetProcAddress(module, "_getString@8"));
        state.freeSet =
            reinterpret_cast<PFN_freeStringSet>(GetProcAddress(module, "_freeStringSet@4"));
        auto initSet =
            reinterpret_cast<PFN_initStringSet>(GetProcAddress(module, "_initStringSet@4"));
        const QString path =
            FolderOrDefault(state.programFolder) + state.baseName + u'.' + state.language;
        if (initSet) state.set = initSet(path.toUtf8().constData());
        // The message is only a notice. Whether texts can be read depends on the set pointer, and
        // the library stays loaded either way.
        if (!QFileInfo(path).isFile()) {
            // Shown as it stands: the set that would translate it is the one missing.
            const std::u16string text =
                (QStringLiteral("Cannot find \"") + path + u'"').toStdU16String();
            MessageBoxW(nullptr, text.c_str(), u"", MB_OK);
        }
        const QString marker = QStringLiteral("sTestLangMode");
        // The prefix is still empty here, so the marker's text arrives unprefixed. With no
        // readable set the key itself comes back, and the comparison leaves the prefix empty.
        const QString mode = GetLangString(marker);
        state.testPrefix = mode == marker ? QString() : mode;
    }
    return state.library == LibraryState::Loaded && state.set != nullptr && state.getString;
}

// The item rules: an action is translated once however many menus and toolbars show it;
// a submenu's own items follow the same rules.
struct Translator {
    // Objects already handled in this one walk, or marked so that the walk passes them by.
    QSet<QObject*> done;

    bool First(QObject* object) {
        if (done.contains(object)) return false;
        done.insert(object);
        return true;
    }

    void Action(QAction* action) {
        if (!First(action) || action->isSeparator()) return;
        // Without a hint of its own an action's tool tip is made from its text and follows it.
        const bool ownHint = action->toolTip() != action->iconText();
        action->setText(GetLangString(action->text()));
        if (!action->statusTip().isEmpty())
            action->setStatusTip(GetLangString(action->statusTip()));
        // For the text "&Open" both the icon text and the derived tip are "Open", so ownHint is
        // false. Setting a tip then would fix it and cut it off from later changes of the text.
        if (ownHint) action->setToolTip(GetLangString(action->toolTip()));
        if (QMenu* menu = action->menu(); menu && First(menu))
            for (QAction* item : menu->actions())
                Action(item);
    }

    // A menu's title is the text of the action that shows it.
    void Menu(QMenu* menu) { Action(menu->menuAction()); }

    void Actions(QWidget* widget) {
        for (QAction* action : widget->actions())
            Action(action);
    }

    void ItemHeaders(QAbstractItemModel* model) {
        // Two views may share a model; the mark keeps its captions from being looked up twice.
        if (!model || !First(model)) return;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString caption = model->headerData(column, Qt::Horizontal).toString();
            if (caption == QStringLiteral(" ")) continue;
            model->setHeaderData(column, Qt::Horizontal, GetLangString(caption));
        }
    }

    void Items(QAbstractItemModel* model) {
        if (!model || !First(model)) return;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            model->setData(index, GetLangString(model->data(index).toString()));
        }
    }

    // One component by its kind; answers whether its children are its own parts (which
    // the kind's rule has covered) rather than components of the form.
    bool Component(QWidget* widget) {
        // Menus come before the First test below because Action marks the menu itself. Were it
        // marked here already, Action would take its items as done and leave them untranslated.
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            Menu(menu);
            return true;
        }
        if (!First(widget)) return true;
        if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            Actions(bar);
            return true;
        }
        if (auto* toolBar = qobject_cast<QToolBar*>(widget)) {
            toolBar->setWindowTitle(GetLangString(toolBar->windowTitle()));
            Actions(toolBar);
            return false; // its labels and edits are components of their own
        }
        // Has to precede the general button rule, which would look up the text taken over from the
        // action once more.
        if (auto* button = qobject_cast<QToolButton*>(widget); button && button->defaultAction())
            return true; // the action carries the texts
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                combo->setItemText(i, GetLangString(combo->itemText(i)));
            // Marked without translating, so that a view sharing this model does not look the
            // items up again.
            First(combo->model());
            return true;
        }
        // A list widget is also an item view, so it is tested first to get its items translated
        // rather than its headers.
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            Items(list->model());
            return true;
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            ItemHeaders(view->model());
            return true;
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabText(i, GetLangString(tabs->tabText(i)));
            // The bar is a child of the tab widget and its captions are done; the pages still need
            // the walk.
            First(tabs->tabBar());
            return false;
        }
        // A spin box contains a line edit showing its value; going deeper would look up that
        // number as a key.
        if (qobject_cast<QTabBar*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)) return true;
        if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            group->setTitle(GetLangString(group->title()));
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(GetLangString(label->text()));
            // A toolbar's label carries a hint too.
            if (qobject_cast<QToolBar*>(label->parentWidget()) && !label->toolTip().isEmpty())
                label->setToolTip(GetLangString(label->toolTip()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(GetLangString(button->text()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(GetLangString(edit->text()));
        } else if (auto* dock = qobject_cast<QDockWidget*>(widget)) {
            dock->setWindowTitle(GetLangString(dock->windowTitle()));
        }
        return false;
    }

    void Children(QWidget* parent) {
        for (QObject* child : parent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget) continue;
            // Layouts, actions and other children that are not widgets were passed over above.
            if (!Component(widget)) Children(widget);
        }
    }
};

} // namespace

void SetStringSetName(const QString& name) {
    State().baseName = name;
}

void SetUILanguage(const QString& language) {
    if (!language.isEmpty()) State().language = language;
}

QString GetUILanguage() {
    return State().language;
}

void SetStringSetFolders(const QString& programFolder, const QString& libraryFolder) {
    State().programFolder = programFolder;
    State().libraryFolder = libraryFolder;
}

QString GetLangString(const QString& key) {
    QString result = key;
    if (key.isEmpty() || !EnsureStringSet()) return result;
    StringSetState& state = State();
    const char* text = state.getString(state.set, key.toUtf8().constData());
    result = text ? QString::fromUtf8(text) : QString();
    // A key missing from the set stays empty even in test mode, since this return comes before the
    // prefix is applied.
    if (result.isEmpty()) return result;
    // In "KEYS" mode the key "Update" shows as "KEYUpdate"; with the prefix "#" a text "Save"
    // shows as "#Save".
    if (state.testPrefix == QStringLiteral("KEYS")) return QStringLiteral("KEY") + key;
    return state.testPrefix + result;
}

void TranslateStrings(QStringList& lines) {
    for (QString& line : lines)
        line = GetLangString(line);
}

void TranslateDialog(QWidget* form) {
    form->setWindowTitle(GetLangString(form->windowTitle()));
    TranslateDialogComponents(form);
}

void TranslateDialogComponents(QWidget* form) {
    Translator translator;
    translator.First(form);
    translator.Children(form);
}

// The window's own actions go first; those also shown in a menu or toolbar are then marked and
// skipped by the walk.
void TranslateFormComponents(QWidget* form) {
    Translator translator;
    translator.First(form);
    // Actions owned by the window but shown nowhere yet (an action list).
    for (QAction* action : form->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        translator.Action(action);
    translator.Children(form);
}

void FreeStringSetLibrary() {
    StringSetState& state = State();
    if (state.library != LibraryState::Loaded) return;
    // The set goes before the library, because the function that frees it lives there.
    if (state.freeSet && state.set) state.freeSet(state.set);
    FreeLibrary(state.module);
    state.module = nullptr;
    state.set = nullptr;
    state.getString = nullptr;
    state.library = LibraryState::Released;
}

void ResetStringSetState() {
    // Released before the state is overwritten, or the module and set handles would be lost.
    FreeStringSetLibrary();
    State() = StringSetState();
}
