#pragma once
// The run-time form: hosts one Designer screen loaded at run time, binds its widgets to the
// parameter table, refreshes them every 40 ms and runs the screen's periodic scripts. One per
// interpreter at most; `mode` 1 is the main form inside the main window.
#include <QDialogButtonBox>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSoundEffect>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <mutex>

#include "forms/bindingrecords.h"
#include "interp/language/formexpressions.h"

class QAbstractButton;
class QAction;
class QKeyEvent;
class QLayout;
class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QAction;
class QFrame;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPixmap;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;

class QtCustomForm : public QWidget {
    Q_OBJECT
public:
    // `uiFile` is the full path of the ".ui" file; `parent` the main window or the dialog
    // that shows the form. The caller keeps the pointer and shows the form.
    QtCustomForm(int mode, const QString &uiFile, WId hostWindow, QWidget *parent);
    ~QtCustomForm() override;

    // Binding of the screen's widgets: the record parsed from the description, the class's
    // set-up and connections, the first values, the refresh list and the widget registry.
    void bindWidgetTree(QWidget *widget, bool rebind);
    void bindChildren(QObject *root);
    void connectWidgetSignals(QWidget *widget, const WidgetAttributeStruct &record);
    void enableKineticScrolling(QAbstractItemView *view);

    // Refresh: one pass over `refreshList`, one widget, and the widgets that are re-bound
    // rather than updated.
    void refreshVisibleWidgets();
    void refreshWidget(QWidget *widget, const WidgetAttributeStruct &record);
    void refreshToolBar(QToolBar *toolBar);
    void refreshMenuBar(QMenuBar *menuBar);
    void refreshStatusBar(QStatusBar *statusBar);
    void refreshFrame(QFrame *frame);

    // Bound editors; `build` set by the binding, clear by the refresh.
    void setupButtonText(QAbstractButton *button, const QList<QVariant> &expressions, int itemBase, int numberBase,
                         bool installFilter);
    void setupSplitter(QSplitter *splitter, const QList<QVariant> &expressions, int itemBase, int numberBase,
                       bool build);
    void setupLineEdit(QLineEdit *lineEdit, const ParamListStruct &list, int itemBase, int numberBase);
    void setupCheckBox(QCheckBox *checkBox, const QList<QVariant> &expressions, int itemBase, int numberBase,
                       bool build);
    void setupComboBox(QComboBox *comboBox, const ParamListStruct &list, int itemBase, int numberBase, bool build);
    void setupListWidget(QListWidget *listWidget, const QList<QVariant> &expressions, int itemBase, int numberBase,
                         bool build);

    // Tables and trees, menus, tool bars, status bars and sub-forms, filled from their
    // descriptions and parameters.
    void setupTableWidget(QTableWidget *table, WidgetAttributeStruct &record);
    void setupTreeWidget(QTreeWidget *tree, WidgetAttributeStruct &record);
    void refreshTableWidget(QTableWidget *table, bool checkCount);
    void setupToolButtonMenu(QToolButton *button, const QList<QVariant> &expressions, int itemBase, int numberBase,
                             bool rebuild);
    void setupMenuBar(QMenuBar *menuBar, const QList<QVariant> &expressions, int itemBase, int numberBase,
                      bool rebuild);
    void setupToolBar(QToolBar *toolBar, const QList<QVariant> &expressions, int itemBase, int numberBase,
                      bool rebuild);
    void setupStatusBar(QStatusBar *statusBar, const QList<QVariant> &expressions, int itemBase, int numberBase,
                        bool build);
    void setupSubForms(QFrame *frame, const QList<QVariant> &expressions, int itemBase, int numberBase, bool build);

    // Rows and cells of tables and trees. The two refreshes may be called from any thread: the
    // work is carried to the GUI thread and the caller waits for it, so a caller must hold no
    // lock that the GUI thread takes (paramMutex above all).
    void setupTableColumns(QTableWidget *table, const QList<HeaderStruct> &headers);
    QWidget *createTableCellEditor(QTableWidget *table, WidgetAttributeStruct &cell, int row, int column);
    void setupTreeColumns(QTreeWidget *tree, const QList<HeaderStruct> &headers);
    QWidget *createTreeCellEditor(QTreeWidget *tree, QTreeWidgetItem *item, WidgetAttributeStruct &cell,
                                  int column);
    void refreshTreeWidget(QTreeWidget *tree);
    // [parameter number, item index] of the first reference that a clicked row's key cell is
    // bound to; false when the cell binds none.
    bool clickedCellValues(const QWidget *cell, QList<QVariant> &values) const;

    // Menus, tool bars and tool-button menus described by menu parameters.
    bool buildPopupMenu(int number, QMenu *menu);
    bool buildToolBar(int number, QToolBar *toolBar);
    void refreshMenuActions(QWidget *widget);
    void deleteMenu(QMenu *menu);

    // Sub-forms and generated buttons in frames, status-bar elements, QR symbols.
    bool loadSubForms(int number, int index, QWidget *host, bool notFirst);
    void placeInGrid(QGridLayout *grid, QWidget *widget, const QStringList &position, int width, int height);
    bool buildStatusBar(int number, QStatusBar *statusBar);
    static void makeQrPixmap(const QString &text, QPixmap &pixmap, unsigned scale);

    // Form events (qtcustomform_events.cpp) and the write-back of operator changes
    // (qtcustomform_writeback.cpp).
    bool dispatchFormEvent(const QVariant &record, const QString &name);
    bool writeBoundValues(QWidget *widget, const QList<QVariant> &values);
    // A click on row `row` of `deviceTable` starts or shows a child instance
    // (qtcustomform_children.cpp); the table slots call it instead of firing an event.
    void startDeviceTableChild(int row);
    // Starts a child instance with `arguments` and embeds its main window to fill `host`;
    // false when the child gave no window id (nothing is embedded then).
    bool embedChildWindow(QWidget *host, const QStringList &arguments);
    // Removes the embedded child whose bus name is `service`; false when there is none.
    bool closeChildInstance(const QString &service);

    // Pickers of file and folder line edits, the bound parameter of a widget
    // (qtcustomform_pickers.cpp).
    void pickFile(const ParamItemStruct &reference, int itemBase, int numberBase, QLineEdit *lineEdit,
                  const QList<QVariant> &expressions);
    void pickFolder(const ParamItemStruct &reference, int itemBase, int numberBase, QLineEdit *lineEdit);
    int boundParamNumber(QWidget *widget) const;
    // Keys handed over by the application's key filter (qtcustomform_keys.cpp); true when a
    // binding, the key table or a key capture consumed the key.
    bool onKeyPress(QKeyEvent *event);
    bool onKeyRelease(QKeyEvent *event);
    // Handlers of menu, tool-bar and line-edit action buttons, and the layout teardown of
    // sub-forms (qtcustomform_actions.cpp).
    void popupActionTriggered(QAction *action);
    void toolBarActionTriggered(QAction *action);
    void lineEditButtonClicked(const QList<QVariant> &expressions, int itemBase, int numberBase, QLineEdit *lineEdit);
    void clearLayout(QLayout *layout);
    void vibrate();

    // ---- Description tags, form expressions and table descriptions, with this form's
    // operator table (FormExpressions and FormDescriptions hold the rules). None touches a
    // widget.
    bool parseWidgetAttributes(const QString &text, WidgetAttributeStruct *record) const;
    bool parseEventSpec(const QString &text, WidgetEventStruct &event) const;
    bool compileExpression(QString text, QVariant &out) const;
    void parseExpressionList(const QString &text, QList<QVariant> &list) const;
    QVariant parseOperand(const QString &text) const;
    QString toPostfix(const QString &text) const;
    QString bracketUnaryMinus(const QString &text) const;
    void appendTokenSeparator(QString &postfix) const;
    void evaluateBinding(QVariant &expression, int itemBase, int numberBase) const;
    QVariant formatBinding(QVariant expression, int itemBase, int numberBase, ParamFormatMode mode) const;
    QString formatBindingList(const QList<QVariant> &list, int itemBase, int numberBase) const;
    int selectConditionTarget(const QList<ConditionStruct> &conditions, int itemBase, int numberBase) const;
    bool selectParamList(const WidgetAttributeStruct &record, ParamListStruct &list, int *index = nullptr) const;
    QVariant firstParamItem(const QVariant &expression) const;
    bool expandPlaceholders(const QString &text, WidgetAttributeStruct &record) const;
    void parseHeaderAttributes(const QString &text, WidgetAttributeStruct &record) const;
    void parseCallArguments(const QString &text, HeaderStruct &header) const;
    bool parseTableSpec(const QString &text, TableAttributeStruct *spec) const;

    // The tab widget that holds embedded child instances; null unless the screen has one.
    QPointer<QTabWidget> appContainer;
    QList<quint64> childWindowIds;  // native ids of embedded children, index = tab index
    QList<QPointer<QProcess>> childProcesses;
    QList<QPointer<QWidget>> childContainers;
    // Root widget of the ".ui" file, a child of the form through its layout; null when the
    // file could not be loaded.
    QPointer<QWidget> formWidget;
    std::mutex refreshMutex;  // held while a dead entry leaves `refreshList`
    QTimer *formTimer = nullptr;
    QTimer *repeatTimer = nullptr;
    QVariant repeatBinding;
    int mode = 0;
    WId hostWindow = 0;
    int selectAllPending = 0;
    QSoundEffect keySound;
    QMap<QString, int> operatorPrecedence;
    QPointer<QDialogButtonBox> buttonBox;
    QPointer<QTableWidget> deviceTable;
    QList<QPointer<QWidget>> refreshList;  // widgets the tick refreshes
    bool rebindPending = false;            // the next tick skips its refresh
    bool mainInitDone = false;

signals:
    void ext_key_signal(int group, int item, int value);
    void modbus_sig();
    void parser_signal(int type, QString key);

public slots:
    void splitterChanged(int position, int index);
    void SliderChanged(int value);
    void ScrollBarChanged(int value);
    void DialChanged(int value);
    void TabWidgetChanged(int index);
    void SpinBoxChanged(int value);
    void DoubleSpinBoxChanged(double value);
    void lineeditFinished();
    void lineeditRejected();
    void lineeditCheck(QString text);
    void comboBoxChanged(int index);
    void listWidgetChanged(int row);
    void radioButtonToggled(bool checked);
    void checkBoxChanged(int state);
    void pushButtonClicked();
    void pushButtonPressed();
    void pushButtonReleased();
    void cellClicked(int row, int column);
    void cellDoubleClicked(int row, int column);
    void treeClicked(QTreeWidgetItem *item, int column);
    void treeDoubleClicked(QTreeWidgetItem *item, int column);
    void timerTimeOut();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void buttonBox_accepted();
    void buttonBox_rejected();
    void plainTextEditHighlight();
    void plainTextEditTextChanged();
    void scintillaHighlight(int line, int index);
    void scintillaChanged();
    void AppChanged(int index);
    void AppClose(int index);
    void ExtNc(int group, int item, int value);
    void ScriptParser(int type, QString key);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fillOperatorPrecedence();
    void loadScreen(const QString &uiFile);
    void installFormLayout();
    void clearWidgetRegistry();
    void createTrackView();
    void connectButtonBox();
    void startFormTimer();
    void setUpKeySound();
    void readHostWindowId();
    void runPeriodicScripts();
    bool drivesSimulatedJog() const;
    void simulateJog();
    QWidget *bindTextBrowser(QWidget *browser, bool rebind);
    void bindItemView(QWidget *widget, bool rebind);
    void setupProgramEditor(QsciScintilla *editor, const ParamListStruct &list);
    void refreshPlainTextView(QPlainTextEdit *view, const ParamListStruct &list, int itemBase, int numberBase);
    void refreshProgramEditor(QsciScintilla *editor, const ParamListStruct &list, int itemBase, int numberBase);
    void appendToRefreshList(QWidget *widget, const WidgetAttributeStruct &record, bool rebind);
    void refreshTableOnGuiThread(QTableWidget *table, bool checkCount);
    void runOnGuiThreadAndWait(std::function<void()> work);
    int fillTableRows(QTableWidget *table, const WidgetAttributeStruct &record, const TableAttributeStruct &spec,
                      int firstRow);
    void fillTableRow(QTableWidget *table, const WidgetAttributeStruct &record, const TableAttributeStruct &spec,
                      int specRow, int row);
    void applyColumnVisibility(QTableWidget *table, const QList<HeaderStruct> &headers);
    void fillTreeNode(QTreeWidget *tree, const WidgetAttributeStruct &record, const TableAttributeStruct &spec,
                      int node, bool singleNode);
    QWidget *createCellWidget(WidgetAttributeStruct &cell, bool tree);
    void handleItemViewClick(QWidget *view, const std::function<QWidget *(int column)> &cellAt,
                             const char *eventName);
    bool buildMenuLevel(int number, QMenu *menu, QList<int> &chain);
    QAction *makeEntryAction(const QString &text, const QVariant &tags, const WidgetEventStruct &event);
    void clearMenuBar(QMenuBar *menuBar);
    void clearToolBar(QToolBar *toolBar);
    void placeSubFormWidget(QWidget *host, QWidget *widget, int channel, bool notFirst, const QStringList &position,
                            int width, int height);
    void openItemEditor(QComboBox *comboBox, const WidgetAttributeStruct &record, const ParamItemStruct &written,
                        int index);
    void closeItemEditor(QComboBox *comboBox);
    void writePickedPath(QLineEdit *lineEdit, const ParamItemStruct &reference, int itemBase, int numberBase,
                         const QString &path);
};
