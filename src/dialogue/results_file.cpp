#include "dialogue/results_file.h"

#include "dialogue/texts.h"
#include "platform/text_encoding.h"
#include "save/save.h"

#include <string>

namespace {

// The run's words for what became of the save.
FileFailure failureOf(SaveOutcome outcome)
{
    switch (outcome.step) {
    case SaveStep::none: break;
    case SaveStep::create: return {outcome.error, texts::cannotCreate};
    case SaveStep::write: return {outcome.error, texts::cannotWrite};
    case SaveStep::rewrite: return {outcome.error, texts::rewriteFailed};
    case SaveStep::confirm: return {outcome.error, texts::notConfirmed};
    }
    return {0, nullptr};
}

} // namespace

FileFailure openResultsFile(Output* output, const SearchMode& mode)
{
    output->fileName = mode.fileName;
    // Every byte of the file passes through the converter: one that cannot be
    // had is told as such, before anything is made.
    std::string converted;
    if (int error = convertText(mode.title, TextEncoding::cp932, &converted))
        return {error, texts::noConverter};
    SaveOutcome failure{};
    output->file.descriptor = prepareSave(output->fileName, output->console.encoding, &failure);
    if (output->file.descriptor == -1)
        return failureOf(failure);
    printFile(output, texts::asIs, mode.title);
    printFile(output, texts::creditLine);
    return {0, nullptr};
}

void writeTranscript(Output* output, AnswerNode* history, const char* prompt, const char* rejectionMessage,
                     const char* closingText)
{
    for (const AnswerNode* node = firstAnswer(history); node != nullptr; node = node->next) {
        printFile(output, texts::asIs, prompt);
        // A line without a number shows as the console showed it: the prompt,
        // then at once the rejection.
        if (node->hasValue)
            printFile(output, texts::answerLine, node->value);
        printFile(output, texts::asIs, node->next != nullptr ? rejectionMessage : closingText);
    }
}

FileFailure closeResultsFile(Output* output)
{
    Channel* file = &output->file;
    if (file->descriptor == -1)
        return {0, nullptr};
    int descriptor = file->descriptor;
    file->descriptor = -1;
    if (file->error != 0) {
        discardSave(descriptor);
        return failureOf({file->error, SaveStep::write});
    }
    // What runs killed while saving left beside any results file.
    const char* const names[] = {ordinarySearch.fileName, friday13Search.fileName, friday18Search.fileName};
    removeLeftovers(names, output->console.encoding);
    // What waits is the content's last bytes, which the save writes itself.
    return failureOf(commitSave(descriptor, {file->block.data(), file->waiting}));
}

void discardResultsFile(Output* output)
{
    if (output->file.descriptor == -1)
        return;
    discardSave(output->file.descriptor);
    output->file.descriptor = -1;
}
