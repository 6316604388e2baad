#pragma once

#include <string>

// What the console shows, written out by hand from the dialogue as the user
// sees it, so that the program's own texts are held against an independent copy.
namespace console {

inline const std::string greeting = "曜日検索スクリプト\n\n--- Created by Quorvel ---\n\n\n";
inline const std::string jokePrompt = "「そこまでよ！」的なネタ検索をする？\n（Yesなら 1 を、Noなら 0 を入力） ＞ ";
inline const std::string jokeRejection = "\n 0 か 1 で入力してくれ。\n\n";
inline const std::string dayPrompt = "検索したい日付を入力 ＞ ";
inline const std::string dayRejection = "\nいくら何でもそれはないだろ？\n\n";
inline const std::string weekdayPrompt = "検索したい曜日は？\n（日:0、月:1、火:2、水:3、木:4、金:5、土:6） ＞ ";
inline const std::string weekdayRejection = " 0 ～ 6 を入力してくれ！\n\n";
inline const std::string startYearPrompt = "\n検索開始年を４桁の整数で入力　＞ ";
inline const std::string endYearPrompt = "\n検索終了年を４桁の整数で入力　＞ ";
inline const std::string yearRejection = "\n整数４桁で入力してくれ！\n";
inline const std::string searchStart = "\n\n検索開始！\n\n\n";
inline const std::string nothingFound = "……存在しないよ。\n\n";
inline const std::string farewell = "\n\n--- Presented by Quorvel ---\n\n\n検索結果の保存と終了処理中……\n\n";

// The results files' names, by the search's mode.
inline const std::string ordinaryFileName = "曜日検索結果.txt";
inline const std::string friday13FileName = "13日の金曜日検索結果.txt";
inline const std::string friday18FileName = "18日の金曜日検索結果.txt";

// The three condition questions, each answered acceptably at once.
inline const std::string ordinaryConditions = jokePrompt + "\n" + dayPrompt + "\n\n" + weekdayPrompt + "\n";
inline const std::string jokeConditions = jokePrompt + "\n";
// The two year questions, each answered acceptably at once.
inline const std::string yearQuestions = startYearPrompt + "\n" + endYearPrompt;

// A question that was rejected the given number of times before its answer
// was taken. The console never repeats the answers: the user's echo shows them.
inline std::string asked(const std::string& prompt, const std::string& rejection, int rejections)
{
    std::string text;
    for (int i = 0; i < rejections; ++i)
        text += prompt + rejection;
    return text + prompt;
}

// The timing report when no clock is scripted: every reading is zero, and
// the tick counter has not moved.
inline std::string zeroClockReport()
{
    const std::string stamp = "0年 0月0日  0時 0分 0.000秒\n";
    return "\n\n検索開始時刻 = " + stamp + "検索終了時刻 = " + stamp + "\n検索所用時間 = １ミリ秒未満！\n";
}

// The summary of a search with hits.
inline std::string found(int hitCount)
{
    return "\n以上、" + std::to_string(hitCount) + "回あるよ。\n\n\n検索終了！\n";
}

} // namespace console
