#include "dialogue/results_file.h"

#include "dialogue/texts.h"

#include <cerrno>

int openResultsFile(Output* output, int jokeMode, int targetDay, int targetWeekday)
{
    const char* title = texts::ordinaryTitle;
    output->fileName = texts::ordinaryFileName;
    if (jokeMode == 1) {
        title = texts::friday18Title;
        output->fileName = texts::friday18FileName;
    } else if (targetWeekday == 5 && targetDay == 13) {
        title = texts::friday13Title;
        output->fileName = texts::friday13FileName;
    }
    output->file = createFile(output->fileName, output->consoleEncoding);
    if (output->file == nullptr)
        return errno != 0 ? errno : EIO;
    printFile(output, "%s%s", title, texts::creditLine);
    return 0;
}

void writeTranscript(Output* output, AnswerNode** history, const char* prompt,
                     const char* rejectionMessage, const char* closingText)
{
    for (AnswerNode* node = firstAnswer(*history); node != nullptr; node = node->next)
        printFile(output, "%s%d\n%s", prompt, node->value,
                  node->next != nullptr ? rejectionMessage : closingText);
    releaseHistory(history);
}

int closeResultsFile(Output* output)
{
    if (output->file == nullptr)
        return 0;
    int closed = std::fclose(output->file);
    output->file = nullptr;
    if (output->fileError == 0 && closed != 0)
        output->fileError = errno != 0 ? errno : EIO;
    return output->fileError;
}
