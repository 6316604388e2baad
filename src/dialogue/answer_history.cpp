#include "dialogue/answer_history.h"

#include <new>

AnswerNode* createHistory()
{
    return new (std::nothrow) AnswerNode{};
}

void recordAnswer(AnswerNode** cursor, int value)
{
    if (*cursor == nullptr)
        return;
    *cursor = lastAnswer(*cursor);
    (*cursor)->value = value;
}

AnswerNode* appendAnswer(AnswerNode* cursor, int value)
{
    if (cursor == nullptr)
        return nullptr;
    auto* node = new (std::nothrow) AnswerNode{};
    if (node == nullptr)
        return nullptr;
    AnswerNode* last = lastAnswer(cursor);
    last->next = node;
    node->prev = last;
    node->value = value;
    return node;
}

AnswerNode* firstAnswer(AnswerNode* cursor)
{
    while (cursor != nullptr && cursor->prev != nullptr)
        cursor = cursor->prev;
    return cursor;
}

AnswerNode* lastAnswer(AnswerNode* cursor)
{
    while (cursor != nullptr && cursor->next != nullptr)
        cursor = cursor->next;
    return cursor;
}

void releaseHistory(AnswerNode** cursor)
{
    AnswerNode* node = lastAnswer(*cursor);
    while (node != nullptr) {
        AnswerNode* before = node->prev;
        delete node;
        node = before;
    }
    *cursor = nullptr;
}
