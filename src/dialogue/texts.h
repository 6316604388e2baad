#pragma once

// The program's fixed texts, each written once; output converts them for the
// console and the results file.
namespace texts {

inline constexpr const char* ordinaryTitle = "曜日検索スクリプト\n\n";
inline constexpr const char* friday13Title = "13日の金曜日検索スクリプト\n\n";
inline constexpr const char* friday18Title = "18日の金曜日検索スクリプト\n\n";
inline constexpr const char* creditLine = "--- Created by Quorvel ---\n\n\n";

inline constexpr const char* ordinaryFileName = "曜日検索結果.txt";
inline constexpr const char* friday13FileName = "13日の金曜日検索結果.txt";
inline constexpr const char* friday18FileName = "18日の金曜日検索結果.txt";
// By the search's mode: ordinary, Friday the 13th, Friday the 18th.
inline constexpr const char* titles[] = {ordinaryTitle, friday13Title, friday18Title};
inline constexpr const char* resultsFileNames[] = {ordinaryFileName, friday13FileName, friday18FileName};

inline constexpr const char* jokePrompt =
    "「そこまでよ！」的なネタ検索をする？\n（Yesなら 1 を、Noなら 0 を入力） ＞ ";
inline constexpr const char* jokeRejection = "\n 0 か 1 で入力してくれ。\n\n";
inline constexpr const char* jokeClosing = "\n";

inline constexpr const char* dayPrompt = "検索したい日付を入力 ＞ ";
inline constexpr const char* dayRejection = "\nいくら何でもそれはないだろ？\n\n";
inline constexpr const char* dayClosing = "\n\n";

inline constexpr const char* weekdayPrompt =
    "検索したい曜日は？\n（日:0、月:1、火:2、水:3、木:4、金:5、土:6） ＞ ";
inline constexpr const char* weekdayRejection = " 0 ～ 6 を入力してくれ！\n\n";
inline constexpr const char* weekdayClosing = "\n";

inline constexpr const char* startYearPrompt = "\n検索開始年を４桁の整数で入力　＞ ";
inline constexpr const char* startYearClosing = "\n";
inline constexpr const char* endYearPrompt = "\n検索終了年を４桁の整数で入力　＞ ";
inline constexpr const char* endYearClosing = "";
inline constexpr const char* yearRejection = "\n整数４桁で入力してくれ！\n";

// An answer as the results file shows it after its prompt.
inline constexpr const char* answerLine = "%d\n";

inline constexpr const char* weekdayNames[] = {
    "日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日",
};

inline constexpr const char* searchStart = "\n\n検索開始！\n\n\n";
inline constexpr const char* rangeStart = "%d年 ～ ";
inline constexpr const char* headerYearAndDay = "%d年に%d日の";
inline constexpr const char* jokeNote = "（18禁の日）";
inline constexpr const char* headerEnd = "は……\n\n";
inline constexpr const char* hitLine = "%5d：%d年%2d月%2d日\n";
inline constexpr const char* noHits = "……存在しないよ。\n\n";
inline constexpr const char* hitTotal = "\n以上、%d回あるよ。\n\n";
inline constexpr const char* searchEnd = "\n検索終了！\n";

inline constexpr const char* clockReadings = "\n\n";
inline constexpr const char* startLine = "検索開始時刻 = %d年%2d月%d日 %2d時%2d分%2d.%03d秒\n";
inline constexpr const char* endLine = "検索終了時刻 = %d年%2d月%d日 %2d時%2d分%2d.%03d秒\n";
inline constexpr const char* elapsedLabel = "\n検索所用時間 = ";
inline constexpr const char* consoleHours = "%d時間%02d分%2d.%03d秒\n";
inline constexpr const char* fileHours = "%d時間%02d分%02d.%03d秒\n";
inline constexpr const char* minutesLine = "%d分%02d.%03d秒\n";
inline constexpr const char* secondsLine = "%d.%03d秒\n";
inline constexpr const char* millisecondsLine = "%dミリ秒\n";
inline constexpr const char* underOneMillisecond = "１ミリ秒未満！\n";
inline constexpr const char* unmeasurable = "測定不能……\n";
inline constexpr const char* discrepancyWarning = "※：測定誤差発生の可能性あり（約%2lldミリ秒）\n";

inline constexpr const char* consoleFarewell = "\n\n--- Presented by Quorvel ---\n\n";
inline constexpr const char* fileFarewell = "\n\n--- Presented by Quorvel ---\n";
inline constexpr const char* saving = "\n検索結果の保存と終了処理中……\n\n";

inline constexpr const char* inputEnded = "weekday-search: すべての質問に答える前に入力が終わりました。\n";
inline constexpr const char* cannotRead = "weekday-search: 標準入力を読めません: %s\n";
inline constexpr const char* cannotCreate = "weekday-search: 結果ファイル「%s」を作成できません: %s\n";
inline constexpr const char* cannotWrite = "weekday-search: 結果ファイル「%s」に書き込めません: %s\n";
inline constexpr const char* noConverter =
    "weekday-search: 結果ファイル「%s」の文字コード（Shift-JIS）への変換を読み込めません: %s\n";
inline constexpr const char* rewriteFailed =
    "weekday-search: 結果ファイル「%s」を書き換える途中で失敗しました（中身が不完全になっている可能性があります）: %s\n";
inline constexpr const char* notConfirmed =
    "weekday-search: 結果ファイル「%s」を保存しましたが、ディスクに書き込まれたことを確認できません: %s\n";
inline constexpr const char* cannotWriteConsole = "weekday-search: 標準出力に書き込めません: %s\n";
inline constexpr const char* outOfMemory = "weekday-search: メモリが足りません。\n";

// The command line's answers: the dialogue itself takes no arguments.
inline constexpr const char* usage =
    "使い方: weekday-search [--help | --version]\n"
    "\n"
    "指定した日付と曜日が重なる月（たとえば 13日の金曜日）を、指定した年の範囲\n"
    "からすべて探し、通し番号つきで一覧にする対話型のプログラムです。\n"
    "引数なしで起動すると 5 つの質問をするので、標準入力から整数で答えます。\n"
    "\n"
    "対話と結果の記録は、作業ディレクトリの結果ファイルに残します。ファイル名は\n"
    "曜日検索結果.txt、13日の金曜日検索結果.txt、18日の金曜日検索結果.txt の\n"
    "どれかで、文字コードは Shift-JIS、改行は CR LF です。\n"
    "\n"
    "  --help     この説明を表示して終了する\n"
    "  --version  バージョンとライセンスを表示して終了する\n"
    "\n"
    "ほかのオプションはありません。詳しくは man weekday-search を\n"
    "（Windows では README.md を）見てください。\n";
inline constexpr const char* versionLines =
    "weekday-search %s\n"
    "Copyright (c) 2026 the weekday-search authors\n"
    "License: MIT <https://opensource.org/licenses/MIT>\n";
inline constexpr const char* refusedArgument =
    "weekday-search: 引数「%s」は使えません（使い方: weekday-search --help）\n";

// Every text above, each a format of its own: the console takes the locale's
// own character set only when each of them can be written in it.
inline constexpr const char* all[] = {
    ordinaryTitle, friday13Title, friday18Title, creditLine, ordinaryFileName, friday13FileName, friday18FileName,
    jokePrompt, jokeRejection, jokeClosing, dayPrompt, dayRejection, dayClosing, weekdayPrompt, weekdayRejection,
    weekdayClosing, startYearPrompt, startYearClosing, endYearPrompt, endYearClosing, yearRejection, answerLine,
    weekdayNames[0], weekdayNames[1], weekdayNames[2], weekdayNames[3], weekdayNames[4], weekdayNames[5],
    weekdayNames[6], searchStart, rangeStart, headerYearAndDay, jokeNote, headerEnd, hitLine, noHits, hitTotal,
    searchEnd, clockReadings, startLine, endLine, elapsedLabel, consoleHours, fileHours, minutesLine, secondsLine,
    millisecondsLine, underOneMillisecond, unmeasurable, discrepancyWarning, consoleFarewell, fileFarewell, saving,
    inputEnded, cannotRead, cannotCreate, cannotWrite, noConverter, rewriteFailed, notConfirmed, cannotWriteConsole,
    outOfMemory, usage, versionLines, refusedArgument,
};

} // namespace texts
