"""Reads back, with the Linux readers, the documents tst_platform_over_wire wrote.

Usage: read_back.py <folder>   (exit code 0 when all read back as written)
"""
import subprocess
import sys

import openpyxl

folder = sys.argv[1]

# The PDF: a text layer with the table's every code, over more than one page, and Arabic in it.
text = subprocess.run(["pdftotext", "-enc", "UTF-8", f"{folder}/platform.pdf", "-"],
                      capture_output=True, check=True, text=True).stdout
pages = text.count("\f")
codes = [f"WIRE-{2041 + i}" for i in range(60)]
missing = [c for c in codes if c not in text]
arabic = sum(1 for ch in text if "\u0600" <= ch <= "\u06ff" or "\ufb50" <= ch <= "\ufeff")
print(f"pdf: {pages} pages, {arabic} Arabic letters, {len(codes) - len(missing)} of {len(codes)} codes")
assert pages >= 2, "the PDF has fewer than two pages"
assert not missing, f"codes missing from the PDF: {missing[:5]}"
assert arabic >= 100, "the PDF's text has too little Arabic"

# The workbook: the sheet's Arabic name, the header, numbers stored as numbers, the last text whole.
book = openpyxl.load_workbook(f"{folder}/platform.xlsx")
assert book.sheetnames == ["الرسوم"], book.sheetnames
sheet = book["الرسوم"]
rows = list(sheet.iter_rows(values_only=True))
print(f"xlsx: {len(rows)} rows")
assert rows[0][:2] == ("الطالب", "المبلغ"), rows[0]
assert len(rows) == 152, len(rows)
for i, row in enumerate(rows[1:151]):
    assert row[0] == f"طالب {i + 1}" and isinstance(row[1], float) and row[1] == 2041 + i + 0.5, row
assert rows[151][0] == "مرحبًا من الاختبار — جارٍ التحقق أولًا «2041»" and rows[151][1] is None, rows[151]
# The printed documents: what the print preview's printing wrote holds the saved PDF's pages,
# page for page the same text.
def page_texts(path):
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"],
                          capture_output=True, check=True, text=True).stdout
    return text.split("\f")[:-1]

for kind in ("report", "sheet"):
    saved = page_texts(f"{folder}/{kind}-saved.pdf")
    printed = page_texts(f"{folder}/{kind}-printed.pdf")
    print(f"{kind}: {len(printed)} printed pages, {len(saved)} saved")
    assert len(saved) >= 2, f"the saved {kind} has fewer than two pages"
    assert len(printed) == len(saved), f"the printed {kind} has {len(printed)} pages, the saved one {len(saved)}"
    for number, (got, want) in enumerate(zip(printed, saved), start=1):
        assert len(want.strip()) > 40, f"page {number} of the saved {kind} reads back almost empty: {want!r}"
        assert got == want, f"page {number} of the printed {kind} differs from the saved one:\n{got}\n---\n{want}"
print("documents read back")
