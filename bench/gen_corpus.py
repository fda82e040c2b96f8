#!/usr/bin/env python3
"""Deterministic document corpus for the benchmarks.

gen_corpus.py N DIR writes N files (default 20000) of about 4 KB of text
each into a folder tree under DIR: .txt in UTF-8 and GBK, .html, .md, .csv,
and .docx / .xlsx as minimal valid packages, Chinese and English mixed.
The same N always gives the same bytes.
"""
import os
import random
import sys
import zipfile
from xml.sax.saxutils import escape

ZH_WORDS = ("合同 发票 订单 客户 价格 仓库 发货 收货人 报价单 采购 销售 财务 报表 会议 纪要 项目 计划 "
            "预算 审批 付款 结算 库存 供应商 物流 运费 单价 数量 金额 日期 部门 经理 员工 培训 考勤 "
            "刹车片 滤清器 蓄电池 后视镜 保险杠 大灯 雨刮 轮胎 机油 配件 维修 保养 质量 检验 标准 "
            "技术 方案 需求 设计 测试 上线 运维 安全 数据 系统 平台 用户 权限 文档 通知 公告 制度").split()
EN_WORDS = ("report invoice order customer price warehouse shipment receiver quotation purchase "
            "sales finance meeting minutes project plan budget approval payment settlement stock "
            "supplier logistics freight quantity amount date department manager employee training "
            "brake filter battery mirror bumper headlight wiper tyre engine oil service quality "
            "design testing release security data system platform user document notice policy").split()

FOLDERS = ["Documents", "Desktop", "Downloads", "工作", "项目资料", "财务", "合同", "archive",
           "2023", "2024", "客户", "报价", "notes", "shared", "team", "backup"]

CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Default Extension="xml" ContentType="application/xml"/>{overrides}</Types>')


class Vocabulary:
    """Zipf-distributed synthetic words, with the named words above mixed in
    rarely, so that a query word matches a realistic share of the files."""

    def __init__(self, rng, size=20000):
        self.zh = []
        self.en = []
        letters = "abcdefghijklmnopqrstuvwxyz"
        syllables = [a + b for a in "bcdfghjklmnprstvwz" for b in "aeiou"]
        for _ in range(size):
            n = rng.choice((2, 2, 2, 3, 4))
            self.zh.append("".join(chr(rng.randint(0x4E00, 0x7FFF)) for _ in range(n)))
            self.en.append("".join(rng.choice(syllables) for _ in range(rng.randint(1, 3))) +
                           (rng.choice(letters) if rng.random() < 0.5 else ""))
        weights = [1.0 / (rank + 1) for rank in range(size)]
        total = 0.0
        self.cum = []
        for w in weights:
            total += w
            self.cum.append(total)

    def words(self, rng, zh, n):
        base = ZH_WORDS if zh else EN_WORDS
        pool = self.zh if zh else self.en
        out = rng.choices(pool, cum_weights=self.cum, k=n)
        for i in range(n):
            if rng.random() < 0.015:
                out[i] = rng.choice(base)
        return out


def sentence(rng, vocab, zh):
    n = rng.randint(6, 16)
    joiner = "" if zh and rng.random() < 0.6 else " "
    body = joiner.join(vocab.words(rng, zh, n))
    if rng.random() < 0.3:
        body += " " + str(rng.randint(10000, 99999999))
    return body + ("。" if zh else ".")


def text_body(rng, vocab, size=4096):
    zh = rng.random() < 0.6
    out, total = [], 0
    while total < size:
        s = sentence(rng, vocab, zh if rng.random() < 0.8 else not zh)
        out.append(s)
        total += len(s.encode("utf-8"))
        if rng.random() < 0.15:
            out.append("\n")
    return "".join(out)


def write_docx(path, text):
    paras = "".join(f"<w:p><w:r><w:t xml:space=\"preserve\">{escape(line)}</w:t></w:r></w:p>"
                    for line in text.split("\n") if line)
    doc = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
           f'<w:body>{paras}</w:body></w:document>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES.format(overrides=(
            '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.wordprocessingml.document.main+xml"/>')))
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="'
                   'http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"'
                   ' Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml", doc)


def write_xlsx(path, rng, text):
    words = text.replace("\n", " ").split()
    strings = list(dict.fromkeys(words))[:200] or ["空"]
    index = {s: i for i, s in enumerate(strings)}
    rows = []
    for r in range(1, 41):
        cells = []
        for c, col in enumerate("ABCDE"):
            ref = f"{col}{r}"
            if c % 2 == 0:
                s = strings[(r * 5 + c) % len(strings)]
                cells.append(f'<c r="{ref}" t="s"><v>{index[s]}</v></c>')
            else:
                cells.append(f'<c r="{ref}"><v>{rng.randint(1, 100000) / 100}</v></c>')
        rows.append(f'<row r="{r}">{"".join(cells)}</row>')
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             f'<sheetData>{"".join(rows)}</sheetData></worksheet>')
    sst = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
           f'count="{len(strings)}" uniqueCount="{len(strings)}">' +
           "".join(f"<si><t>{escape(s)}</t></si>" for s in strings) + "</sst>")
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rns = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES.format(overrides=(
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.'
            'openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.'
            'openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>')))
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="'
                   f'{rel}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><workbook {ns} {rns}><sheets>'
                   '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{rel}/worksheet" Target="worksheets/sheet1.xml"/>'
                   f'<Relationship Id="rId2" Type="{rel}/sharedStrings" Target="sharedStrings.xml"/>'
                   '</Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", sheet)
        z.writestr("xl/sharedStrings.xml", sst)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    root = sys.argv[2] if len(sys.argv) > 2 else "corpus"
    rng = random.Random(20261216)
    vocab = Vocabulary(random.Random(7))
    kinds = ["txt", "txt-gbk", "html", "md", "csv", "docx", "xlsx"]
    weights = [30, 10, 10, 10, 10, 20, 10]
    dirs = []
    for i in range(max(1, n // 40)):
        depth = rng.randint(1, 4)
        dirs.append(os.path.join(root, *[rng.choice(FOLDERS) + (str(rng.randint(1, 30)) if k else "")
                                         for k in range(depth)]))
    for i in range(n):
        d = dirs[i % len(dirs)]
        os.makedirs(d, exist_ok=True)
        kind = rng.choices(kinds, weights)[0]
        text = text_body(rng, vocab)
        stem = f"{rng.choice(ZH_WORDS)}_{rng.choice(EN_WORDS)}_{i}"
        if kind == "txt":
            open(os.path.join(d, stem + ".txt"), "w", encoding="utf-8").write(text)
        elif kind == "txt-gbk":
            open(os.path.join(d, stem + ".txt"), "wb").write(text.encode("gbk"))
        elif kind == "html":
            body = "".join(f"<p>{escape(line)}</p>\n" for line in text.split("\n"))
            open(os.path.join(d, stem + ".html"), "w", encoding="utf-8").write(
                f"<html><head><title>{stem}</title></head><body>{body}</body></html>")
        elif kind == "md":
            open(os.path.join(d, stem + ".md"), "w", encoding="utf-8").write("# " + stem + "\n\n" + text)
        elif kind == "csv":
            lines = [",".join(text[j:j + 40].replace(",", " ") for j in range(k, k + 120, 40))
                     for k in range(0, len(text), 120)]
            open(os.path.join(d, stem + ".csv"), "w", encoding="utf-8").write("\n".join(lines))
        elif kind == "docx":
            write_docx(os.path.join(d, stem + ".docx"), text)
        else:
            write_xlsx(os.path.join(d, stem + ".xlsx"), rng, text)


if __name__ == "__main__":
    main()
