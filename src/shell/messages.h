// Every text the program shows in a message box, in one place.
#pragma once

#include <string_view>

namespace orv::shell::msg {

// Views on string literals, which live as long as the program, so keeping one never dangles. A
// view cannot be joined with +, so callers wrap it in std::string or append it. A text with a
// blank or a line break at either end counts on its place in such a joined message; trimming it
// would run words or rows together.
inline constexpr std::string_view kWarning = "WARNING";
inline constexpr std::string_view kAdvice = "ADVICE";

// Shown by RAYTRACE and QWKTRACE when the caption of the panel's input file label is shorter than
// two characters; no command is built then.
inline constexpr std::string_view kNoInputFile = "Input File not selected!";
// RAYTRACE refuses the pair before it builds a command. QWKTRACE does not read these two check
// boxes, so it runs whatever they say.
inline constexpr std::string_view kDisplayAndVerbose =
    "Cannot have DISPLAY and VERBOSE on together!\r\nPlease turn one setting off.";
// The closing row of a failure warning, put after the named failures or the "and N more" row.
inline constexpr std::string_view kTraceMessagesOnF5 = "F5 shows the tracer's messages.";
// Asked with OK and Cancel, Cancel being the first choice; only an answer that rounds to 1 counts
// as yes.
inline constexpr std::string_view kOverwrite = "File already exists! Overwrite?";
inline constexpr std::string_view kCfgWritten = "CFG File written!";
inline constexpr std::string_view kCfgMissing = ".CFG File has not been created!";
inline constexpr std::string_view kCfgValueUnsaved =
    "A value holds a double quote that .CFG cannot keep:";
inline constexpr std::string_view kDefWritten = "DEF File written!";
// The 5 is also the size of PanelSettings::WorkFiles; change both together, or the text misstates
// the limit.
inline constexpr std::string_view kFiveFilesOnly = "Up to 5 Files only may be selected!";
inline constexpr std::string_view kNotPovFile =
    "This is not a .POV file.\r\nIt may be edited,but not traced.";
inline constexpr std::string_view kNoEditFile = "Edit File not selected";
inline constexpr std::string_view kNotTextFile = "Unable to edit - NOT Text File!";
inline constexpr std::string_view kNotAFileName =
    "Give the name of a file of the scene directory,\r\nwithout any folder in it.";

// The traces, TRACE RESULTS and the preview.
inline constexpr std::string_view kNothingTraced = "Nothing to show yet: no scene has been traced.";
inline constexpr std::string_view kNoPicture = "This trace wrote no picture.";
// The whole heading when exactly one trace failed. With more, failed_heading puts two numbers
// before the next text, as in "2 of 5 traces did not succeed:".
inline constexpr std::string_view kOneTraceFailed = "A trace did not succeed:";
inline constexpr std::string_view kTracesFailed = " traces did not succeed:";  // after "N of M"
// The number before it counts lines left out, not scenes: an animation can have a line for each
// way its frames failed.
inline constexpr std::string_view kAndMore = " more";                          // after "and N"
// Follows the tracer's name and is cut together with it to a single row, so it must stay free of
// line breaks.
inline constexpr std::string_view kCannotReadName = " cannot read this name, even quoted:";
// Holds because run_traces checks the names before its first job starts: one refused name keeps
// the whole run from being traced.
inline constexpr std::string_view kNothingWasTraced = "Nothing was traced.";
inline constexpr std::string_view kNamesNoFile = "The message names no file:";
inline constexpr std::string_view kInNoTracerDir =
    " is in none of the directories\r\nthe tracer looks in.";
// Opens with a line break, so that what is put before it ends its own row.
inline constexpr std::string_view kOutsideTracerDirs =
    "\r\nis outside the working, include and scene\r\ndirectories: it is not opened.";
inline constexpr std::string_view kNotInSceneDir =
    " is not in the scene directory;\r\nthe editor opens the files of the scene directory only.";

// A run on the cluster.
inline constexpr std::string_view kCancelClusterRun =
    "Cancel the whole run on the cluster?\r\nNo picture of it is kept.";
// The buttons of the question, in their order, and what the other two mean.
inline constexpr std::string_view kCancelRunButton = "Cancel";
inline constexpr std::string_view kLeaveRunButton = "Leave";
inline constexpr std::string_view kWatchRunButton = "Watch";
inline constexpr std::string_view kLeaveOrWatch =
    "Leave: it runs on; the next panel started here takes it up.\r\nWatch: go on watching.";
// Two rows, not three: the two literals join into one text, and the blank after "directory" keeps
// the words apart.
inline constexpr std::string_view kRunLeft =
    "The run goes on on the cluster. The next panel started\r\nin this working directory "
    "takes it up again:";
inline constexpr std::string_view kRunLeftNote = "left running on the cluster - ";
// Found as a panel starts.
inline constexpr std::string_view kUnfinishedRuns =
    "An earlier panel left runs on the cluster that were not\r\nstitched nor reported:";
inline constexpr std::string_view kWatchOrCancelRuns =
    "Watch: watch them again, then stitch and report them.\r\nCancel: cancel them and clean up. "
    "Later: ask again next time.";
inline constexpr std::string_view kLaterButton = "Later";
inline constexpr std::string_view kRecordNotKept =
    "If this panel ends before the run, no later panel can take it up.";
inline constexpr std::string_view kDamagedRunRecord =
    "A cluster run's record cannot be read; it is left as it is:";
inline constexpr std::string_view kRaytraceGoesTo = "RAYTRACE runs on the cluster (F7): ";
inline constexpr std::string_view kFewerBands = "Fewer bands than asked for:";
inline constexpr std::string_view kStopWatching =
    "Stop watching? Its tasks may still run on the cluster.";
inline constexpr std::string_view kClusterCancelled = "The run on the cluster was cancelled:";
// This text and the next have the forms failed_heading takes: the first stands alone for a single
// failure, the second begins with a blank to follow "N of M".
inline constexpr std::string_view kOneClusterTraceFailed =
    "A trace did not succeed on the cluster:";
inline constexpr std::string_view kClusterTracesFailed = " traces did not succeed on the cluster:";
// After "The run could not be submitted to " and the engine's name.
inline constexpr std::string_view kNotSubmittedTo = "The run could not be submitted to ";
// After the engine's name.
inline constexpr std::string_view kTasksMayStillRun =
    " did not end every task; some may still run.";
inline constexpr std::string_view kTracesRunHere = "The traces run on this machine.";
inline constexpr std::string_view kTracesRunHereUntilSaved =
    "Traces run on this machine until it is saved again.";

// Animations.
inline constexpr std::string_view kAnimationOffUntilSaved =
    "One picture per scene is traced until it is saved again.";
inline constexpr std::string_view kNoFrameOfThisTrace =
    " has no frame this trace wrote\r\nthat is still as it wrote it.";
inline constexpr std::string_view kFfmpegNotInstalled =
    "ffmpeg is not installed: no video can be made.";
inline constexpr std::string_view kVideoOfTheFrames = "Makes NAME.mp4 of the last run's frames.";
inline constexpr std::string_view kNoAnimationTraced =
    "No animation has been traced yet:\r\nRAYTRACE with frames over a clock range first.";

// Help box titles.
inline constexpr std::string_view kPanelHelp = "PANEL CONTROLS Help";
inline constexpr std::string_view kLibraryHelp = "LIBRARY PATHS Help";
inline constexpr std::string_view kWorkFilesHelp = "WORK FILES Help";
inline constexpr std::string_view kDisplayHelp = "DISPLAY CONTROLS Help";
inline constexpr std::string_view kTraceHelp = "TRACE CONTROLS Help";
inline constexpr std::string_view kClusterHelp = "CLUSTER Help";
inline constexpr std::string_view kAnimateHelp = "ANIMATION Help";

// The text editor.
inline constexpr std::string_view kFileCut =
    "File too long for the editor!\r\nOnly its first part is shown.";
// A question rather than a notice, since replacing the file with the part that was loaded loses
// everything past the cut.
inline constexpr std::string_view kReplaceCutFile =
    "Only the first part of this file was loaded!\r\nReplace the whole file with it?";
inline constexpr std::string_view kNoSceneDir =
    "No scene directory chosen!\r\nSet it on the LIBRARY PATHS form.";
inline constexpr std::string_view kUnreadOverwrite = "File could not be read! Overwrite?";
inline constexpr std::string_view kDiscardChanges = "Changes not saved! Discard?";
// The last row of file_message when `kept` is set. The user relies on it, so set `kept` only where
// a failed write leaves the old file as it was.
inline constexpr std::string_view kFileKept = "The file on disk is unchanged.";
inline constexpr std::string_view kNewNamePrompt = "New Name: ";
inline constexpr std::string_view kFileNameTitle = "File Name";

}  // namespace orv::shell::msg
