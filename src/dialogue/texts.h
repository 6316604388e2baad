#pragma once

#include "dialogue/format.h"

// The program's fixed texts, each written once, in UTF-8: output converts
// them for the console and the results file. Each line of the list gives a
// text its name. texts::NAME is then the text, checked as a format when the
// program is built (format.h: a conversion the formatter does not write stops
// the build), and texts::all holds every one of them, for the console's choice
// of encoding.
#define WEEKDAY_TEXTS(TEXT) \
    /* The results file's titles and names, by the search's mode; the credit line. */ \
    TEXT(ordinaryTitle, "曜日検索スクリプト\n\n") \
    TEXT(friday13Title, "13日の金曜日検索スクリプト\n\n") \
    TEXT(friday18Title, "18日の金曜日検索スクリプト\n\n") \
    TEXT(creditLine, "--- Created by Quorvel ---\n\n\n") \
    TEXT(ordinaryFileName, "曜日検索結果.txt") \
    TEXT(friday13FileName, "13日の金曜日検索結果.txt") \
    TEXT(friday18FileName, "18日の金曜日検索結果.txt") \
    /* The questions: each prompt, rejection, and what follows the accepted answer. */ \
    TEXT(jokePrompt, "「そこまでよ！」的なネタ検索をする？\n（Yesなら 1 を、Noなら 0 を入力） ＞ ") \
    TEXT(jokeRejection, "\n 0 か 1 で入力してくれ。\n\n") \
    TEXT(jokeClosing, "\n") \
    TEXT(dayPrompt, "検索したい日付を入力 ＞ ") \
    TEXT(dayRejection, "\nいくら何でもそれはないだろ？\n\n") \
    TEXT(dayClosing, "\n\n") \
    TEXT(weekdayPrompt, "検索したい曜日は？\n（日:0、月:1、火:2、水:3、木:4、金:5、土:6） ＞ ") \
    TEXT(weekdayRejection, " 0 ～ 6 を入力してくれ！\n\n") \
    TEXT(weekdayClosing, "\n") \
    TEXT(startYearPrompt, "\n検索開始年を４桁の整数で入力　＞ ") \
    TEXT(startYearClosing, "\n") \
    TEXT(endYearPrompt, "\n検索終了年を４桁の整数で入力　＞ ") \
    TEXT(endYearClosing, "") \
    TEXT(yearRejection, "\n整数４桁で入力してくれ！\n") \
    /* An answer as the results file shows it after its prompt; a text chosen as the run goes, as it is. */ \
    TEXT(answerLine, "%d\n") \
    TEXT(asIs, "%s") \
    /* The weekdays' names, 0 = Sunday. */ \
    TEXT(sunday, "日曜日") \
    TEXT(monday, "月曜日") \
    TEXT(tuesday, "火曜日") \
    TEXT(wednesday, "水曜日") \
    TEXT(thursday, "木曜日") \
    TEXT(friday, "金曜日") \
    TEXT(saturday, "土曜日") \
    /* The search. */ \
    TEXT(searchStart, "\n\n検索開始！\n\n\n") \
    TEXT(rangeStart, "%d年 ～ ") \
    TEXT(headerYearAndDay, "%d年に%d日の") \
    TEXT(jokeNote, "（18禁の日）") \
    TEXT(headerEnd, "は……\n\n") \
    TEXT(hitLine, "%5d：%d年%2d月%2d日\n") \
    TEXT(noHits, "……存在しないよ。\n\n") \
    TEXT(hitTotal, "\n以上、%d回あるよ。\n\n") \
    TEXT(searchEnd, "\n検索終了！\n") \
    /* The timing report. */ \
    TEXT(clockReadings, "\n\n") \
    TEXT(startLine, "検索開始時刻 = %d年%2d月%d日 %2d時%2d分%2d.%03d秒\n") \
    TEXT(endLine, "検索終了時刻 = %d年%2d月%d日 %2d時%2d分%2d.%03d秒\n") \
    TEXT(elapsedLabel, "\n検索所用時間 = ") \
    TEXT(consoleHours, "%d時間%02d分%2d.%03d秒\n") \
    TEXT(fileHours, "%d時間%02d分%02d.%03d秒\n") \
    TEXT(minutesLine, "%d分%02d.%03d秒\n") \
    TEXT(secondsLine, "%d.%03d秒\n") \
    TEXT(millisecondsLine, "%dミリ秒\n") \
    TEXT(underOneMillisecond, "１ミリ秒未満！\n") \
    TEXT(unmeasurable, "測定不能……\n") \
    TEXT(discrepancyWarning, "※：測定誤差発生の可能性あり（約%2lldミリ秒）\n") \
    /* The end of the run. */ \
    TEXT(consoleFarewell, "\n\n--- Presented by Quorvel ---\n\n") \
    TEXT(fileFarewell, "\n\n--- Presented by Quorvel ---\n") \
    TEXT(saving, "\n検索結果の保存と終了処理中……\n\n") \
    /* Messages on standard error. */ \
    TEXT(inputEnded, "weekday-search: すべての質問に答える前に入力が終わりました。\n") \
    TEXT(cannotRead, "weekday-search: 標準入力を読めません: %s\n") \
    TEXT(cannotCreate, "weekday-search: 結果ファイル「%s」を作成できません: %s\n") \
    TEXT(cannotWrite, "weekday-search: 結果ファイル「%s」に書き込めません: %s\n") \
    TEXT(noConverter, "weekday-search: 結果ファイル「%s」の文字コード（Shift-JIS）への変換を読み込めません: %s\n") \
    TEXT(rewriteFailed, "weekday-search: 結果ファイル「%s」を書き換える途中で失敗しました（中身が不完全になっている可能性があります）: %s\n") \
    TEXT(notConfirmed, "weekday-search: 結果ファイル「%s」を保存しましたが、ディスクに書き込まれたことを確認できません: %s\n") \
    TEXT(cannotWriteConsole, "weekday-search: 標準出力に書き込めません: %s\n") \
    TEXT(outOfMemory, "weekday-search: メモリが足りません。\n") \
    /* The command line's answers: the dialogue itself takes no arguments. */ \
    TEXT(usage, \
         "使い方: weekday-search [--help | --version]\n" \
         "\n" \
         "指定した日付と曜日が重なる月（たとえば 13日の金曜日）を、指定した年の範囲\n" \
         "からすべて探し、通し番号つきで一覧にする対話型のプログラムです。\n" \
         "引数なしで起動すると 5 つの質問をするので、標準入力から整数で答えます。\n" \
         "\n" \
         "対話と結果の記録は、作業ディレクトリの結果ファイルに残します。ファイル名は\n" \
         "曜日検索結果.txt、13日の金曜日検索結果.txt、18日の金曜日検索結果.txt の\n" \
         "どれかで、文字コードは Shift-JIS、改行は CR LF です。\n" \
         "\n" \
         "  --help     この説明を表示して終了する\n" \
         "  --version  バージョンとライセンスを表示して終了する\n" \
         "\n" \
         "ほかのオプションはありません。詳しくは man weekday-search を\n" \
         "（Windows では README.md を）見てください。\n") \
    TEXT(versionLines, \
         "weekday-search %s\n" \
         "Copyright (c) 2026 the weekday-search authors\n" \
         "License: MIT <https://opensource.org/licenses/MIT>\n") \
    TEXT(refusedArgument, "weekday-search: 引数「%s」は使えません（使い方: weekday-search --help）\n")

namespace texts {

#define WEEKDAY_TEXT(name, text) inline constexpr const char* name = checkedFormat(text);
WEEKDAY_TEXTS(WEEKDAY_TEXT)
#undef WEEKDAY_TEXT

#define WEEKDAY_TEXT(name, text) name,
inline constexpr const char* all[] = {WEEKDAY_TEXTS(WEEKDAY_TEXT)};
#undef WEEKDAY_TEXT
#undef WEEKDAY_TEXTS

inline constexpr const char* weekdayNames[] = {sunday, monday, tuesday, wednesday, thursday, friday, saturday};

} // namespace texts
