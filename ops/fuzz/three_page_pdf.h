#pragma once
// A small valid PDF: three pages of 200 x 300 points, each showing its
// number in Helvetica; the document the impose target runs steps on when
// its input brings no PDF.

#include <string_view>

namespace ops::fuzz {

inline constexpr std::string_view kThreePagePdf = R"PDF(%PDF-1.4
1 0 obj
<< /Type /Catalog /Pages 2 0 R >>
endobj
2 0 obj
<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 /Resources << /Font << /F1 9 0 R >> >> /MediaBox [0 0 200 300] >>
endobj
3 0 obj
<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>
endobj
4 0 obj
<< /Length 32 >>
stream
BT /F1 96 Tf 60 110 Td (1) Tj ET
endstream
endobj
5 0 obj
<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>
endobj
6 0 obj
<< /Length 32 >>
stream
BT /F1 96 Tf 60 110 Td (2) Tj ET
endstream
endobj
7 0 obj
<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>
endobj
8 0 obj
<< /Length 32 >>
stream
BT /F1 96 Tf 60 110 Td (3) Tj ET
endstream
endobj
9 0 obj
<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>
endobj
xref
0 10
0000000000 65535 f 
0000000009 00000 n 
0000000058 00000 n 
0000000190 00000 n 
0000000253 00000 n 
0000000335 00000 n 
0000000398 00000 n 
0000000480 00000 n 
0000000543 00000 n 
0000000625 00000 n 
trailer
<< /Size 10 /Root 1 0 R >>
startxref
695
%%EOF
)PDF";

}  // namespace ops::fuzz
