#pragma once
// Texts, file names and script keys of the run-time forms (UTF-8).

namespace forms {

// Periodic scripts of the main form, below the application folder.
inline const char kTimerScript[] = "/env/timer";
inline const char kMainInitScript[] = "/env/mainInit";
inline const char kSlaveTimerScript[] = "/env/timer-slave";
inline const char kSlaveMainInitScript[] = "/env/mainInit-slave";

// The key click, below the application folder.
inline const char kKeySoundFile[] = "/images/key.wav";

// The main window's id file in the working folder and its key.
inline const char kIdFile[] = "ID.ini";
inline const char kIdKey[] = "T1";

// Embedded child instances: the connection states of the device list, the close question of
// a container tab and the property that keeps a container's foreign window.
inline const char kNotConnectedState[] = "未联机";
inline const char kConnectedState[] = "联机";
inline const char kQuitQuestion[] = "Are you sure you want to quit?";
inline const char kEmbeddedWindowProperty[] = "embeddedWindow";

// Object names that the form looks for in its screen.
inline const char kTrackFrameName[] = "track";
inline const char kButtonBoxName[] = "buttonBox";
inline const char kDeviceTableName[] = "deviceTable";
inline const char kAppContainerName[] = "appContainer";

// An object name holding this word keeps a plain-text editor uncoloured (case-sensitive).
inline const char kNoLexName[] = "nolex";

// Dynamic properties kept on bound widgets.
inline const char kRecordProperty[] = "WidgetAttributeStruct";
inline const char kStyleProperty[] = "style";
inline const char kFileNameProperty[] = "filename";
inline const char kFileTimeProperty[] = "filedatetime";
inline const char kFileSizeProperty[] = "filesize";
inline const char kCurrentLineProperty[] = "currentpos";
inline const char kPlainTextChangedProperty[] = "plainTextEditTextChanged";
inline const char kScintillaChangedProperty[] = "scintillaChanged";
// True only while a file view shows its file's content; the write-back relies on it.
inline const char kLoadedProperty[] = "loaded";
// On a text browser: the program editor that stands for it.
inline const char kProgramEditorProperty[] = "programEditor";

// Form events that connect table and tree clicks.
inline const char kTableClickedEvent[] = "tableClicked";
inline const char kTableDoubleClickedEvent[] = "tableDoubleClicked";
inline const char kTreeClickedEvent[] = "treeClicked";
inline const char kTreeDoubleClickedEvent[] = "treeDoubleClicked";
// The hint event of a line edit's action button: its script text is the tool tip.
inline const char kHoverEvent[] = "hoverEvent";

// Form events of widget activity, keys and value changes.
inline const char kClickedEvent[] = "clickedEvent";
inline const char kClickedLoopEvent[] = "clickedLoopEvent";
inline const char kMouseReleaseEvent[] = "MouseButtonRelease";
inline const char kDoubleClickedEvent[] = "dblClickedEvent";
inline const char kRightClickedEvent[] = "rightClickedEvent";
inline const char kRightDoubleClickedEvent[] = "rightDblClickedEvent";
inline const char kRightMouseReleaseEvent[] = "rightMouseButtonRelease";
inline const char kReturnEvent[] = "Return";
inline const char kEscapeEvent[] = "Esc";
inline const char kFocusOutEvent[] = "FocusOut";
inline const char kKeyPressEvent[] = "keyPressEvent";
inline const char kKeyReleaseEvent[] = "keyReleaseEvent";
inline const char kTabChangedEvent[] = "TabWidgetChanged";
inline const char kSliderChangedEvent[] = "SliderChanged";
inline const char kScrollBarChangedEvent[] = "ScrollBarChanged";
inline const char kDialChangedEvent[] = "DialChanged";
inline const char kSpinBoxChangedEvent[] = "SpinBoxChanged";
inline const char kDoubleSpinBoxChangedEvent[] = "DoubleSpinBoxChanged";
inline const char kLineEditFinishedEvent[] = "lineeditFinished";
inline const char kComboBoxChangedEvent[] = "comboBoxChanged";
inline const char kListWidgetChangedEvent[] = "listWidgetChanged";
inline const char kRadioToggledEvent[] = "radioButtonToggled";
inline const char kCheckBoxChangedEvent[] = "checkBoxChanged";

// Range tip of a line edit with a validator.
inline const char kRangeTip[] = "range:[%1 ~ %2]";
// Unsaved editor text on focus loss; the title and text pass through the translation.
inline const char kUnsavedTitle[] = "Tervane CNC";
inline const char kUnsavedText[] = "The document has been modified.";
inline const char kUnsavedQuestion[] = "Do you want to save your changes?";
// File dialogs of the pickers and of saving an unnamed program.
inline const char kPickFileCaption[] = "选取文件";
inline const char kPickFolderCaption[] = "选取路径";
inline const char kDefaultPickFilter[] = "*.txt *.nc";
inline const char kSaveAsCaption[] = "存储文件";
inline const char kSaveAsFilter[] = "*.nc";
inline const char kSaveAsScript[] = "/env/saveas";
// A dial whose name holds this text turns with the mouse (case-sensitive).
inline const char kMouseDialName[] = "dial_sim";
// A key-table entry's action text: the itemdesc of entry %2 of the key table %1.
inline const char kKeyTableActionExpression[] = "#%1_itemdesc%2";
// The key text of Escape alone.
inline const char kEscapeKeyText[] = "Esc";

// Program editor.
inline const char kEditorFontFamily[] = "Consolas";
inline const char kLineNumberMarginText[] = "00000000";
inline const char kCaretColourName[] = "darkCyan";
inline const char kZoomKey[] = "qscintilla/%1/zoom";
inline const char kUnnamedEditorKey[] = "global";

// Bound editors.
inline const char kListEntryLabel[] = "【%1】";
inline const char kDurationFormat[] = "%1:%2:%3:%4";
inline const char kFalseOption[] = "false";
inline const char kTrueOption[] = "true";
inline const char kOptionSeparator[] = "<<";
inline const char kImagesFolder[] = "images/";
inline const char kProgressFormat[] = "%v/%1";

// The "tag" tip of a widget shown through its nearest visible ancestor: ancestor[widget].
inline const char kTagTipFormat[] = "%1[%2]";

} // namespace forms
