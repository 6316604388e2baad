#pragma once

// Every answer given to one question, rejected ones included, in the order
// typed: a doubly linked list reached through a cursor pointing at any node.
//
// The dialogue keeps it so: the history starts as one node, and each line read
// is recorded into the last node, a number with recordAnswer, a line without
// one with recordNoNumber. A rejection then appends a node holding the
// rejected value, which the next read overwrites; so after the accepted
// answer there is one node a line, the last holding that answer. The results
// file's transcript walks it from firstAnswer.
struct AnswerNode {
    AnswerNode* next;
    AnswerNode* prev;
    int value;
    bool hasValue; // false for a line that held no number
};

// A history of one node holding 0; null when no memory is left.
AnswerNode* createHistory();

// Moves the cursor to the last node and stores the value there.
void recordAnswer(AnswerNode** cursor, int value);

// Moves the cursor to the last node and marks it as a line without a number.
void recordNoNumber(AnswerNode** cursor);

// Links a new node holding the value after the last node and returns it, or
// null when no memory is left; the caller makes it the cursor.
AnswerNode* appendAnswer(AnswerNode* cursor, int value);

AnswerNode* firstAnswer(AnswerNode* cursor);
AnswerNode* lastAnswer(AnswerNode* cursor);

// Releases every node of the history; the cursor is null afterwards.
void releaseHistory(AnswerNode** cursor);
