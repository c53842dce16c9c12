#pragma once

// Question rows the sheet tests print (kept out of the test source: moc cannot read raw strings
// inside the test macros).

#include "platform/json/json.h"

#include <string>

namespace sheet_rows {

inline tx::Json row(const std::string& json) { return tx::Json::parse(json); }

// One question of every type, answers and explanations filled in.
inline tx::JsonList mixedBank() {
  return {
      row(R"({"id":"q1","question_text":"ما ناتج جمع العددين؟","question_type":"multiple_choice","points":2.5,
              "options":[{"text":"ثلاثة","isCorrect":false},{"text":"أربعة","isCorrect":true},{"text":"[[math:x^2]]","isCorrect":false}],
              "correct_answer":1,"explanation":"نجمع العددين [[math:2+2]]"})"),
      row(R"({"id":"q2","question_text":"الشمس نجم مضيء","question_type":"true_false","correct_answer":true})"),
      row(R"({"id":"q3","question_text":"القمر كوكب","question_type":"true_false","points":1,"correct_answer":false})"),
      row(R"({"id":"q4","question_text":"رتب الأعداد تصاعديًا","question_type":"ordering","points":3,
              "options":[{"text":"واحد","isCorrect":false},{"text":"اثنان","isCorrect":false},{"text":"ثلاثة","isCorrect":false}],
              "correct_answer":["واحد","اثنان","ثلاثة"]})"),
      row(R"({"id":"q5","question_text":"احسب قيمة [[math:\\frac{1}{2} + x]] عند الصفر","question_type":"short_answer",
              "correct_answer":"نصف"})"),
      row(R"({"id":"q6","question_text":"اكتب فقرة عن الربيع","question_type":"essay","correct_answer":""})"),
      row(R"({"id":"q7","question_text":"اكتب فقرة عن الشتاء","question_type":"essay","correct_answer":null,
              "explanation":"لا يظهر هذا التوضيح"})"),
  };
}

// The row of the entry test: two formulas (one over two lines), two picture markers, odd options.
inline const char* kMarkedRow =
    R"({"question_text":"  [[math:a]] و [[math:b\nc]]\n[[image:http://h/1.png]]\n[[image:http://h/2.png]] ","options":[7,{"isCorrect":"true"}]})";

inline std::string longQuestion(int i) {
  std::string s = R"({"question_text":"السؤال رقم )";
  s += std::to_string(i);
  s += R"( عن الكسور","question_type":"multiple_choice",
    "options":[{"text":"الأول"},{"text":"الثاني"},{"text":"الثالث"},{"text":"الرابع","isCorrect":true}],"correct_answer":3})";
  return s;
}

// Only a picture, and points stored as null.
inline const char* kPictureOnlyRow = R"({"question_text":"[[image:http://h/1.png]]","points":null})";

inline const char* kChoice = R"({"question_text":"","question_type":"multiple_choice","correct_answer":1})";

}  // namespace sheet_rows
