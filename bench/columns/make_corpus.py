#!/usr/bin/env python3
"""Writes the column corpus for pdf_columns: one-page Writer documents
(flat ODF) and, beside each, the sentences it holds, one a line. Two-column
pages come with gutters of 10 to 36 pt, in English and Chinese, justified
and ragged, with and without full-width elements; single-column pages are
the ones that must stay whole. make-corpus.sh turns them into PDFs.

    make_corpus.py OUTDIR
"""
import random
import sys
from pathlib import Path
from xml.sax.saxutils import escape

GUTTERS = [10, 14, 18, 22, 26, 36]

EN_SUBJECTS = ["The harbour clerk", "Every inspector", "The night crew", "Our orchard team", "A river pilot",
               "The customs office", "Each warehouse keeper", "The survey party", "The old ferryman",
               "A grain merchant", "The tide watcher", "The lantern maker", "Two carpenters", "The miller"]
EN_VERBS = ["records", "counts", "weighs", "inspects", "repairs", "measures", "carries", "sorts", "paints",
            "stores", "checks", "loads", "describes", "sells"]
EN_OBJECTS = ["the timber crates", "every salt barrel", "the copper kettles", "twelve wooden baskets",
              "the northern quay", "the winter apples", "a ledger of fees", "the signal lamps",
              "the cider casks", "the broken rudder", "the eastern granary", "a bundle of ropes"]
EN_TAILS = ["before the tide turns in the late afternoon", "while the cranes stand silent by the water",
            "and writes the totals in a small blue book", "so that the fees are settled before dusk",
            "under the watchful eye of the harbour master", "during the long and quiet winter months",
            "and sends a copy to the customs house by noon", "whenever a ship arrives from the southern coast",
            "with the help of a borrowed measuring chain", "because the market opens early on Saturday"]

ZH_SUBJECTS = ["港口办事员", "每位检查员", "夜班工人", "果园小组", "河道引航员", "海关办公室", "仓库管理员",
               "勘测队", "老船夫", "粮食商人", "潮汐观测员", "灯笼匠", "两位木匠", "磨坊主"]
ZH_VERBS = ["仔细记录", "逐一清点", "认真称量", "全面检查", "及时修理", "重新测量", "搬运", "分类整理",
            "妥善保存", "核对", "装载", "详细描述"]
ZH_OBJECTS = ["木材箱", "每一桶海盐", "铜水壶", "十二只竹篮", "北码头的货物", "冬季储存的苹果", "港口收费账簿",
              "信号灯", "果酒木桶", "损坏的船舵", "东边粮仓的存粮", "一捆捆缆绳"]
ZH_TAILS = ["并在潮水转向之前完成全部工作", "然后把总数写进一本蓝色的小册子", "以便在黄昏之前结清所有费用",
            "整个过程都在港务长的注视下进行", "这项工作贯穿了漫长而安静的冬季", "并在中午之前把副本送到海关",
            "每当有船从南方海岸驶来时都要这样做", "还借来了一条测量用的铁链帮忙", "因为星期六的集市开得很早"]


class Sentences:
    """Unique sentences: a serial word keeps two pages' sentences apart."""

    def __init__(self, rng, lang):
        self.rng, self.lang, self.n = rng, lang, 0

    def one(self):
        r = self.rng
        self.n += 1
        if self.lang == "en":
            return (f"{r.choice(EN_SUBJECTS)} {r.choice(EN_VERBS)} {r.choice(EN_OBJECTS)} "
                    f"number {self.n} {r.choice(EN_TAILS)}.")
        return f"{r.choice(ZH_SUBJECTS)}{r.choice(ZH_VERBS)}第{self.n}批{r.choice(ZH_OBJECTS)}，{r.choice(ZH_TAILS)}。"

    def paragraph(self, count):
        return [self.one() for _ in range(count)]


HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls>
  <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" style:font-family-generic="roman"/>
  <style:font-face style:name="Liberation Mono" svg:font-family="'Liberation Mono'" style:font-family-generic="modern" style:font-pitch="fixed"/>
  <style:font-face style:name="WenQuanYi Micro Hei" svg:font-family="'WenQuanYi Micro Hei'" style:font-family-generic="swiss"/>
 </office:font-face-decls>
 <office:styles>
  <style:default-style style:family="paragraph">
   <style:paragraph-properties fo:margin-top="0pt" fo:margin-bottom="4pt"/>
   <style:text-properties style:font-name="Liberation Serif" fo:font-size="10pt" fo:language="en" fo:country="US"
     style:font-name-asian="WenQuanYi Micro Hei" style:font-size-asian="10pt" style:language-asian="zh" style:country-asian="CN"/>
  </style:default-style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="pm1">
   <style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="0.7in" fo:margin-bottom="0.7in" fo:margin-left="0.9in" fo:margin-right="0.9in"/>
   <style:header-style><style:header-footer-properties fo:min-height="0pt" fo:margin-bottom="14pt"/></style:header-style>
   <style:footer-style><style:header-footer-properties fo:min-height="0pt" fo:margin-top="14pt"/></style:footer-style>
  </style:page-layout>
  <style:style style:name="J" style:family="paragraph"><style:paragraph-properties fo:text-align="justify"/></style:style>
  <style:style style:name="L" style:family="paragraph"><style:paragraph-properties fo:text-align="start"/></style:style>
  <style:style style:name="C" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
  <style:style style:name="T" style:family="paragraph"><style:paragraph-properties fo:text-align="center" fo:margin-bottom="12pt"/>
   <style:text-properties fo:font-size="18pt" style:font-size-asian="18pt" fo:font-weight="bold" style:font-weight-asian="bold"/></style:style>
  <style:style style:name="A" style:family="paragraph"><style:paragraph-properties fo:text-align="justify" fo:margin-left="0.4in" fo:margin-right="0.4in" fo:margin-bottom="12pt"/>
   <style:text-properties fo:font-style="italic"/></style:style>
  <style:style style:name="F" style:family="paragraph"><style:paragraph-properties fo:text-align="center" fo:margin-top="8pt" fo:margin-bottom="10pt"/>
   <style:text-properties fo:font-size="9pt" style:font-size-asian="9pt"/></style:style>
  <style:style style:name="M" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0pt"/>
   <style:text-properties style:font-name="Liberation Mono" fo:font-size="9pt"/></style:style>
  <style:style style:name="TP" style:family="paragraph"><style:paragraph-properties fo:text-align="center" fo:margin-top="60pt"/>
   <style:text-properties fo:font-size="24pt" style:font-size-asian="24pt"/></style:style>
  <style:style style:name="Tb" style:family="table"><style:table-properties style:width="6.7in" table:align="margins"/></style:style>
  <style:style style:name="Cell" style:family="table-cell"><style:table-cell-properties fo:padding="1pt" fo:border="none"/></style:style>
  %SECTION%
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">%HEADFOOT%</style:master-page></office:master-styles>
 <office:body><office:text>
"""
TAIL = """ </office:text></office:body>
</office:document>
"""


def p(style, text):
    return f'  <text:p text:style-name="{style}">{escape(text)}</text:p>\n'


def section(name, paras):
    return (f'  <text:section text:style-name="S" text:name="{name}">\n' + "".join(paras) + "  </text:section>\n")


def document(body, gutter=None, head=None, page_number=False):
    sect = ""
    if gutter is not None:
        sect = (f'<style:style style:name="S" style:family="section"><style:section-properties text:dont-balance-text-columns="false">'
                f'<style:columns fo:column-count="2" fo:column-gap="{gutter}pt"/></style:section-properties></style:style>')
    hf = ""
    if head:
        hf += f'<style:header><text:p text:style-name="C">{escape(head)}</text:p></style:header>'
    if page_number:
        hf += ('<style:footer><text:p text:style-name="C"><text:page-number text:select-page="current">1'
               '</text:page-number></text:p></style:footer>')
    return HEAD.replace("%SECTION%", sect).replace("%HEADFOOT%", hf) + body + TAIL


def two_column(rng, lang, gutter, variant):
    s = Sentences(rng, lang)
    style = "L" if variant.endswith("-r") else "J"
    sentences, body = [], ""
    head, number = None, False

    def paras(n, per):
        out = []
        for _ in range(n):
            ps = s.paragraph(per)
            sentences.extend(ps)
            out.append(p(style, (" " if lang == "en" else "").join(ps)))
        return out

    title = "Notes from the northern harbour" if lang == "en" else "北港工作纪要"
    if variant.startswith(("title", "head")):
        body += p("T", title)
        sentences.append(title)
    if variant.startswith("title"):
        ab = s.paragraph(3)
        sentences.extend(ab)
        body += p("A", (" " if lang == "en" else "").join(ab))
    if variant.startswith("head"):
        head = "Harbour Studies Quarterly, volume 3" if lang == "en" else "港口研究季刊 第三卷"
        sentences.append(head)
        number = True
    if variant.startswith("caption"):
        body += section("s1", paras(2, 4))
        cap = ("Figure 1: tonnage landed at the northern quay in each month of the year, "
               "with the winter months set apart." if lang == "en" else "图1：北码头全年各月的卸货吨数，冬季各月单独列出。")
        sentences.append(cap)
        body += p("F", cap)
        body += section("s2", paras(3, 4))
        number = True
    else:
        body += section("s1", paras(5, 4))
    return document(body, gutter, head, number), sentences


def single_column(rng, kind):
    if kind in ("prose-en", "prose-zh"):
        s = Sentences(rng, kind[-2:])
        sentences, body = [], ""
        for _ in range(6):
            ps = s.paragraph(4)
            sentences.extend(ps)
            body += p("J", (" " if kind.endswith("en") else "").join(ps))
        return document(body, page_number=True), sentences
    if kind == "centred":
        lines = []
        for i in range(24):
            words = rng.sample(["quiet", "harbour", "lantern", "river", "autumn", "salt", "wind", "stone",
                                "copper", "morning", "tide", "orchard", "bell", "rope"], 1 + i % 5)
            lines.append(" ".join(words) + f" {i}")
        lines += ["灯笼照亮北码头", "潮水退去", "果园里的苹果熟了", "钟声"]
        return document("".join(p("C", t) for t in lines)), lines
    if kind == "table":
        rows, body = [], '  <table:table table:name="t" table:style-name="Tb">\n'
        body += '   <table:table-column table:number-columns-repeated="5"/>\n'
        names = ["Timber", "Salt", "Grain", "Apples", "Rope", "Cider", "Copper", "Lamps"]
        cells = []
        for i in range(20):
            row = [f"{names[i % 8]} lot {i}", f"SO20240315{i:04d}", f"{rng.randint(10, 9999)} kg",
                   f"quay {rng.randint(1, 9)}", ["paid", "open", "held"][i % 3]]
            cells.extend(row)
            body += "   <table:table-row>" + "".join(
                f'<table:table-cell table:style-name="Cell"><text:p text:style-name="L">{escape(c)}</text:p></table:table-cell>'
                for c in row) + "</table:table-row>\n"
        body += "  </table:table>\n"
        return document(body), cells
    if kind == "code":
        code = ["int main(int argc, char** argv) {", "    if (argc < 2) {", "        usage();", "        return 1;",
                "    }", "    for (int i = 1; i < argc; ++i) {", "        auto text = extract(argv[i]);",
                "        if (!text) {", "            report(argv[i], text.error());", "            continue;",
                "        }", "        index.add(argv[i], *text);", "    }", "    return 0;", "}", "",
                "static void usage() {", '    puts("usage: tool FILE...");', "}"]
        body = ""
        for line in code:
            n = len(line) - len(line.lstrip(" "))
            body += f'  <text:p text:style-name="M">' + (f'<text:s text:c="{n}"/>' if n else "") + escape(line.lstrip(" ")) + "</text:p>\n"
        return document(body), [c.strip() for c in code if c.strip()]
    if kind == "title":
        lines = ["Annual report of the northern harbour", "Prepared for the harbour board", "by the survey office",
                 "March 2024", "北港年度报告"]
        body = p("TP", lines[0]) + "".join(p("C", t) for t in lines[1:])
        return document(body), lines
    raise ValueError(kind)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(21)
    docs = {}
    for g in GUTTERS:
        for lang in ("en", "zh"):
            for variant in ("plain-j", "plain-r", "title-r", "head-j", "caption-j"):
                docs[f"two-g{g:02d}-{lang}-{variant}"] = two_column(rng, lang, g, variant)
    for kind in ("prose-en", "prose-zh", "centred", "table", "code", "title"):
        docs[f"one-{kind}"] = single_column(rng, kind)
    for name, (xml, sentences) in docs.items():
        (out / f"{name}.fodt").write_text(xml, encoding="utf-8")
        (out / f"{name}.txt").write_text("\n".join(sentences) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
