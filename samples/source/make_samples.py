#!/usr/bin/env python3
"""Writes the sample CSV files of the forms TEG203, TEG204 and TEG900 into samples/.

    python3 samples/source/make_samples.py

Records are written by column key (the keys of definitions/source/*.columns.tsv), so the samples
follow the column layout when the definitions change. The amounts that the cross-field rules
relate (differences, totals, taxes, refunds) are computed here. Every file is Shift-JIS (code
page 932) with CR LF line ends and no header line.

For each form:
  <form>_valid.csv       records that pass every check without a finding;
  <form>_errors.csv      the same kind of records with typical mistakes;
  <form>_errors.expected the findings the check reports for the errors file, one per line in the
                         order of the error-detail text (row-column-code), with what causes it.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES_DIR = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(os.path.dirname(SAMPLES_DIR), "definitions", "source"))

import generate  # noqa: E402  (the definition tables and their reader)


# ---------------------------------------------------------------------------------------------
# Writing records

class Layout:
    def __init__(self, form):
        self.form = form
        self.columns, self.keys, _ = generate.load_form(form)

    def row(self, values):
        unknown = [k for k in values if k not in self.keys]
        if unknown:
            raise KeyError("%s has no column %s" % (self.form, ", ".join(unknown)))
        out = [""] * len(self.columns)
        for key, value in values.items():
            if value is not None:
                out[self.keys[key] - 1] = str(value)
        return out


def csv_field(text):
    if any(c in text for c in ',"\r\n') or text != text.strip(" \t\u3000"):
        return '"' + text.replace('"', '""') + '"'
    return text


def write_csv(name, rows):
    data = "".join(",".join(csv_field(v) for v in r) + "\r\n" for r in rows)
    path = os.path.join(SAMPLES_DIR, name)
    with open(path, "wb") as f:
        f.write(data.encode("cp932"))
    print("wrote", os.path.relpath(path, os.path.dirname(SAMPLES_DIR)))


def write_expected(name, findings):
    """findings: (row, column, code, why); written in the order of the error-detail text."""
    path = os.path.join(SAMPLES_DIR, name)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for row, column, code, why in sorted(set(findings)):
            f.write("%05d-%03d-%s\t%s\n" % (row, column, code, why))
    print("wrote", os.path.relpath(path, os.path.dirname(SAMPLES_DIR)))


def corporate_number(base12):
    """A 13-digit corporate number: the check digit followed by the 12 given digits."""
    digits = [int(d) for d in base12]
    s = sum(d * (2 if i % 2 == 0 else 1) for i, d in enumerate(digits))
    return str(9 - s % 9) + base12


def wrong_check_digit(number):
    return str(int(number[0]) % 9 + 1) + number[1:]


# ---------------------------------------------------------------------------------------------
# Specific-account reports (TEG203, TEG204)

def tax(amount):
    """Income tax including the reconstruction surtax, 15.315 %, rounded down."""
    return amount * 15315 // 100000


def local_tax(amount):
    return amount * 5 // 100


ISSUER = dict(
    doc_kind="385", ref_no1="1012345678", branch_code="00101",
    issuer_address="東京都中央区日本橋兜町３番８号", issuer_name="ひばり証券株式会社",
    issuer_tel="03-3666-1234", issuer_corp_no=corporate_number("010001034567"),
    office_name="ひばり証券株式会社　新宿支店", office_address="東京都新宿区西新宿一丁目２６番２号",
    office_tel="03-3345-6789", year="6", issue_yy="7", issue_mm="1", issue_dd="20",
    contact_dept="お客様サポートセンター", contact_tel="0120-123-456", preparer="業務部　青木",
    issuer_kana="ﾋﾊﾞﾘｼｮｳｹﾝ", issuer_rep="代表取締役社長　松本　誠", correction="0")
ISSUER_204 = dict(issuer_reg_no="関東財務局長（金商）第９９９号")

DIV_ROWS_LISTED = "abcde"
DIV_ROWS_OTHER = "fghij"
DEDUCTION_ROWS_LISTED = "bcde"
DEDUCTION_ROWS_OTHER = "hij"


def account_record(form, holder, listed=None, margin=None, dividends=None, special=None,
                   foreign=None, deductions=None, **extra):
    """One record: the issuer, the holder and the amounts of the holder's whole year.

    listed, margin: (proceeds, cost); dividends: {row letter: amount}; special: {"d"|"i": amount};
    foreign: {"e"|"j": amount}; deductions (TEG204): {row letter: (deduction, tax equivalent)}."""
    r = dict(ISSUER)
    if form == "TEG204":
        r.update(ISSUER_204)
    r.update(holder)
    withholding = r["withholding"] == "1"
    dividends = dividends or {}
    deductions = deductions or {}

    proceeds = cost = None
    for (p_key, c_key, g_key), part in (
            (("listed_proceeds", "listed_cost", "listed_gain"), listed),
            (("margin_proceeds", "margin_cost", "margin_gain"), margin)):
        if part is None:
            continue
        p, c = part
        r[p_key], r[c_key], r[g_key] = p, c, p - c
        proceeds = (proceeds or 0) + p
        cost = (cost or 0) + c
    gain = None
    if proceeds is not None:
        gain = proceeds - cost
        r.update(total_proceeds=proceeds, total_cost=cost, total_gain=gain)
        if withholding:
            r.update(tr_tax=tax(max(gain, 0)), tr_local_tax=local_tax(max(gain, 0)))

    if dividends and not withholding:
        raise ValueError("dividends are received in a withholding account only")
    if dividends:
        totals = {}
        for group, rows, name in ((DIV_ROWS_LISTED, "abcde", "listed"),
                                  (DIV_ROWS_OTHER, "fghij", "other")):
            present = [x for x in rows if x in dividends]
            if not present:
                continue
            t = [0, 0, 0]
            for x in present:
                a = dividends[x]
                # the tax-equivalent deduction (TEG204) is taken off the tax withheld at payment
                withheld_x = tax(a) - (deductions[x][0] if x in deductions else 0)
                r["div_%s_amount" % x], r["div_%s_tax" % x], r["div_%s_local_tax" % x] = \
                    a, withheld_x, local_tax(a)
                t = [t[0] + a, t[1] + withheld_x, t[2] + local_tax(a)]
            r["div_%s_amount" % name], r["div_%s_tax" % name], r["div_%s_local_tax" % name] = t
            totals[name] = t
        for x, key in (("d", "listed"), ("i", "other")):
            if special and x in special:
                r["div_%s_special" % x] = r["div_%s_special" % key] = special[x]
        for x, key in (("e", "listed"), ("j", "other")):
            if foreign and x in foreign:
                r["div_%s_foreign_tax" % x] = r["div_%s_foreign_tax" % key] = foreign[x]
        amount = sum(t[0] for t in totals.values())
        withheld = sum(t[1] for t in totals.values())
        local = sum(t[2] for t in totals.values())
        loss = -gain if gain is not None and gain < 0 else 0
        if loss:
            r["div_loss"] = loss
        net = max(amount - loss, 0)
        deducted = 0
        if form == "TEG204":
            for rows, name, total_key in ((DEDUCTION_ROWS_LISTED, "listed", "ded_listed"),
                                          (DEDUCTION_ROWS_OTHER, "other", "ded_other")):
                if name not in totals:
                    continue
                d = [0, 0]
                for x in rows:
                    if x in deductions:
                        r["ded_%s_amount" % x], r["ded_%s_tax" % x] = deductions[x]
                        d = [d[0] + deductions[x][0], d[1] + deductions[x][1]]
                r[total_key + "_amount"], r[total_key + "_tax"] = d
                deducted += d[0]
        if loss:
            # the loss is set off against the dividends: tax is due on the rest only
            paid, paid_local = max(tax(net) - deducted, 0), local_tax(net)
        else:
            paid, paid_local = withheld, local
        r.update(div_net=net, paid_tax=paid, paid_local_tax=paid_local,
                 refund_tax=withheld - paid, refund_local_tax=local - paid_local)
    r.update(extra)
    return r


def dividend_line(n, kind, issue, quantity, amount, date, special=None, foreign=None,
                  deduction=None):
    era, yy, mm, dd = date
    line = {"kind": kind, "issue": issue, "quantity": quantity, "amount": amount,
            "tax": tax(amount) - (deduction[0] if deduction else 0), "local_tax": local_tax(amount), "special": special,
            "foreign_tax": foreign, "era": era, "yy": yy, "mm": mm, "dd": dd}
    if deduction:
        line["deduction"], line["deduction_tax"] = deduction
    return {"div%d_%s" % (n, k): v for k, v in line.items()}


def sale_line(n, sale_type, kind, issue, quantity, proceeds, cost, date, account, note=None):
    era, yy, mm, dd = date
    line = {"type": sale_type, "kind": kind, "issue": issue, "quantity": quantity,
            "proceeds": proceeds, "cost": cost, "gain": proceeds - cost, "era": era, "yy": yy,
            "mm": mm, "dd": dd, "account": account, "note": note}
    return {"sale%d_%s" % (n, k): v for k, v in line.items()}


def lines(*parts):
    out = {}
    for p in parts:
        out.update(p)
    return out


YAMADA = dict(holder_name="山田　太郎", holder_kana="ﾔﾏﾀﾞ ﾀﾛｳ", birth_era="1", birth_yy="50",
              birth_mm="4", birth_dd="15", acct_custody="1", acct_margin="0", acct_dividend="1",
              acct_branch="101", acct_number="1234567", withholding="1", zip1="160", zip2="0023",
              holder_address="東京都新宿区西新宿三丁目７番１号　パークハイツ８０３号",
              open_era="4", open_yy="15", open_mm="3", open_dd="10")
SUZUKI = dict(holder_name="鈴木　花子", holder_kana="ｽｽﾞｷ ﾊﾅｺ", birth_era="4", birth_yy="2",
              birth_mm="8", birth_dd="23", acct_custody="1", acct_margin="0", acct_dividend="0",
              acct_branch="205", acct_number="7654321", acct_sub="01", withholding="0",
              zip1="231", zip2="0062", holder_address="神奈川県横浜市中区桜木町一丁目１番地",
              holder_prev_address="埼玉県さいたま市浦和区高砂二丁目５番３号",
              open_era="5", open_yy="3", open_mm="6", open_dd="1",
              moved_from="こだま証券株式会社", moved_yy="5", moved_mm="9", moved_dd="12")
SATO = dict(holder_name="佐藤　次郎", holder_kana="ｻﾄｳ ｼﾞﾛｳ", birth_era="1", birth_yy="38",
            birth_mm="11", birth_dd="02", acct_custody="1", acct_margin="1", acct_dividend="1",
            acct_branch="101", acct_number="2468013", withholding="1", zip1="330", zip2="0846",
            holder_address="埼玉県さいたま市大宮区大門町二丁目１１８番地",
            open_era="4", open_yy="20", open_mm="11", open_dd="4")

R6 = ("5", "6")  # 令和6年


def d(mm, dd):
    return R6 + (str(mm), str(dd))


def yamada(form, *detail, **extra):
    return account_record(
        form, YAMADA, listed=(3500000, 2800000), dividends={"a": 120000, "c": 30000, "f": 10000},
        deductions={"c": (450, 300)} if form == "TEG204" else None, **lines(*detail, extra))


def suzuki(form, *detail, **extra):
    return account_record(form, SUZUKI, listed=(1200000, 1450000), **lines(*detail, extra))


def sato(form, *detail, **extra):
    return account_record(form, SATO, listed=(2000000, 2600000), margin=(800000, 700000),
                          dividends={"a": 300000, "d": 50000}, special={"d": 5000},
                          **lines(*detail, extra))


YAMADA_DETAIL_1 = (
    dividend_line(1, "1", "あさひ精機", 1000, 80000, d(6, 28)),
    dividend_line(2, "1", "ほしぞら電機", 500, 40000, d(12, 5)),
    dividend_line(3, "2", "みらい日本株ファンド", 1500000, 30000, d(9, 15),
                  deduction=None),
    sale_line(1, "1", "1", "あさひ精機", 500, 2000000, 1700000, d(3, 14), "1"),
    sale_line(2, "1", "1", "しらかば食品", 300, 1500000, 1100000, d(10, 2), "1"))
YAMADA_DETAIL_2 = (
    dividend_line(1, "3", "第１２回ひばり社債", 1000000, 10000, d(11, 20)),)


def account_samples(form):
    layout = Layout(form)
    if form == "TEG204":
        detail_1 = YAMADA_DETAIL_1[:2] + (
            dividend_line(3, "2", "みらい日本株ファンド", 1500000, 30000, d(9, 15),
                          deduction=(450, 300)),) + YAMADA_DETAIL_1[3:]
        ids = dict(customer_no="C00012345")
    else:
        detail_1 = YAMADA_DETAIL_1
        ids = {}
    valid = [
        yamada(form, *detail_1, **ids),
        # amounts may carry a leading plus sign, which the document leaves out
        suzuki(form, sale_line(1, "1", "1", "やまびこ通信", 1000, 1200000, 1450000, d(8, 7), "1"),
               remarks="前住所は令和6年4月までの住所です。", listed_proceeds="+1200000",
               sale1_proceeds="+1200000"),
        yamada(form, *YAMADA_DETAIL_2, **ids),
    ]
    if form == "TEG203":
        valid.append(sato(form, dividend_line(1, "1", "ほしぞら電機", 3000, 300000, d(6, 25)),
                          dividend_line(2, "2", "グローバル成長オープン", 2000000, 50000, d(12, 10),
                                        special=5000),
                          sale_line(1, "1", "1", "あさひ精機", 800, 2000000, 2600000, d(4, 22), "1"),
                          sale_line(2, "1", "1", "しらかば食品", 400, 800000, 700000, d(7, 30), "2",
                                    note="信用取引, 返済"),
                          correction="0"))
    write_csv(form + "_valid.csv", [layout.row(r) for r in valid])

    errors, expected = account_errors(form, detail_1, ids)
    write_csv(form + "_errors.csv", [layout.row(r) for r in errors])
    write_expected(form + "_errors.expected", expected)


def account_errors(form, detail_1, ids):
    errors, expected = [], []

    def add(record, *findings):
        errors.append(record)
        n = len(errors)
        expected.extend((n, column, code, why) for column, code, why in findings)

    # 1: the holder's name is missing; the corporate number has a wrong check digit
    add(yamada(form, *detail_1, holder_name="", issuer_corp_no=wrong_check_digit(
        ISSUER["issuer_corp_no"]), **ids),
        (15, "HCD6034E", "氏名が空"), (7, "HCD6041E", "法人番号のチェックデジット誤り"))
    # 2: 30 February; the reading written in full-width katakana
    add(suzuki(form, birth_era="4", birth_yy="2", birth_mm="2", birth_dd="30",
               holder_kana="スズキ　ハナコ"),
        (17, "HCD6051E", "生年月日 平成2年2月30日は存在しない"),
        (16, "HCD6076E", "フリガナが半角カナでない"))
    # 3: the listed difference does not match, and the withheld tax is above the ceiling
    r = yamada(form, *detail_1, **ids)
    r["listed_gain"] = 600000
    r["tr_tax"] = 150000
    add(r, (83, "HCD6091E", "上場分の差引金額 ≠ 対価 − 費用"),
        (76, "HCD6113E", "源泉徴収税額が差引金額の15.315%+100円以上"))
    # 4: a dividend in a non-withholding account; a telephone number that cannot be split
    r = suzuki(form, office_tel="0333456789", tr_tax="0")
    r["div_a_amount"] = 50000
    add(r, (142, "HCD6094E", "源泉徴収なしの口座に配当"),
        (10, "HCD6111W", "電話番号を市外局番・市内局番・加入者番号に分けられない（警告）"),
        (76, "HCD6132W", "源泉徴収なしの口座の源泉徴収税額0は出力されない（警告）"))
    # 5: the local tax of a withholding account is missing; an unknown era code
    r = sato(form, birth_era="6")
    r["tr_local_tax"] = None
    add(r, (17, "HCD6069E", "元号コードが1～5でない"))
    # the era code error makes the record erroneous in column 17 only; the missing local tax is
    # still a cross-field finding of the record
    expected.append((5, 77, "HCD6099E", "源泉徴収ありで株式等譲渡所得割額が空"))
    # 6, 7: one holder whose second record has other totals
    add(sato(form), )
    r = sato(form)
    r["tr_foreign_tax"] = 1200
    if form == "TEG203":
        r["total_gain"] = r["total_gain"] - 1
        r["margin_gain"] = r["margin_gain"] - 1
        r["margin_cost"] = r["margin_cost"] + 1
        r["total_cost"] = r["total_cost"] + 1
        add(r, (88, "HCD6090W", "同一開設者の合計額（費用）が1件目と異なる（警告）"),
            (89, "HCD6090W", "同一開設者の合計額（差引金額）が1件目と異なる（警告）"))
    else:
        add(r, (78, "HCD6151E", "同一開設者の金額（外国所得税の額）が1件目と異なる"))
    if form == "TEG204":
        # 8: 控除所得税相当額 above 上場株式配当等控除額; 9: 上記以外の控除額 missing
        r = yamada(form, *detail_1, **ids)
        r.update(holder_name="山田　一郎", holder_kana="ﾔﾏﾀﾞ ｲﾁﾛｳ")
        r.update(div3_deduction_tax=500, ded_c_tax=500, ded_listed_tax=500)
        add(r, (216, "HCD6154E", "控除所得税相当額 ＞ 上場株式配当等控除額"))
        r = yamada(form, *detail_1, **ids)
        r.update(holder_name="山田　花子", holder_kana="ﾔﾏﾀﾞ ﾊﾅｺ", ded_other_amount=None,
                 customer_no="C-0012", acct_branch="12")
        add(r, (223, "HCD6104E", "上記以外の配当等があるのに上場株式配当等控除額が空"),
            (206, "HCD6065E", "顧客番号に半角英数字以外"),
            (24, "HCD6038E", "部店番号が3桁でない"))
    return errors, expected


# ---------------------------------------------------------------------------------------------
# Year-end balance certificates of housing loans (TEG900)

LENDER = dict(doc_kind="001", year="06", lender_name="かもめ銀行株式会社",
              lender_address="神奈川県横浜市西区みなとみらい三丁目１番１号",
              lender_corp_no=corporate_number("020001076543"), lender_tel="045-222-3333",
              office_name="かもめ銀行　世田谷支店", office_address="東京都世田谷区太子堂四丁目１番１号",
              office_tel="03-3412-5678", lender_kind="1",
              issue_era="5", issue_yy="7", issue_mm="1", issue_dd="15")

TAKAHASHI = dict(group_code="D0001", debtor_address="東京都世田谷区桜丘二丁目１０番５号",
                 debtor_name="高橋　健一", debtor_kana="タカハシ　ケンイチ", debtor_zip="156-0054",
                 debtor_number="K00012345")
NAKAMURA = dict(group_code="D0002", debtor_address="大阪府大阪市北区梅田一丁目２番３号　梅田タワー１５０２",
                debtor_name="中村　美咲", debtor_kana="ナカムラ　ミサキ", debtor_zip="530-0001",
                debtor_number="K00067890")
ITO = dict(group_code="", debtor_address="千葉県千葉市中央区富士見二丁目３番１号",
           debtor_name="伊藤　正男", debtor_kana="イトウ　マサオ", debtor_zip="260-0015")


def loan(debtor, loan_number, use, loan_date, period_from, period_to, balance, initial,
         repayment="1", joint=(), house=None, land=None, price_kind=None, death=None,
         deferment=None, prepaid=None, special=None, residence=None, **extra):
    r = dict(LENDER)
    r.update(debtor)
    r.update(loan_number=loan_number, loan_use=use, balance=balance, initial_amount=initial,
             repayment=repayment, joint_flag="1" if joint else "2", house_price=house,
             land_price=land, price_kind=price_kind, death_flag=death or "2",
             deferment=deferment, prepaid_flag="1" if prepaid else "2", prepaid_amount=prepaid,
             special_kind=special, residence_yy=residence)
    r["loan_era"], r["loan_yy"], r["loan_mm"], r["loan_dd"] = loan_date
    r["from_era"], r["from_yy"], r["from_mm"] = period_from
    r["to_era"], r["to_yy"], r["to_mm"] = period_to
    for i, name in enumerate(joint, start=1):
        r["joint%d" % i] = name
    r.update(extra)
    return r


def takahashi_1(**extra):
    r = loan(TAKAHASHI, "000123456789", "3", ("5", "2", "4", "10"), ("5", "2", "5"),
                ("5", "37", "4"), 28450000, 35000000, house=30000000, land=15000000,
                price_kind="3", special="2", residence="02")
    r.update(extra)
    return r


def takahashi_2(**extra):
    r = loan(TAKAHASHI, "000123456790", "4", ("5", "4", "8", "1"), ("5", "4", "9"),
                ("5", "19", "8"), 3120000, 4000000, repayment="2",
                remarks="増改築工事（耐震改修）に係る借入金")
    r.update(extra)
    return r


def nakamura(**extra):
    r = loan(NAKAMURA, "000234567801", "3", ("4", "28", "9", "30"), ("4", "28", "10"),
                ("5", "33", "9"), 19870000, 26000000, repayment="3", joint=("中村　浩二",),
                house=32000000, price_kind="1", special="1", residence="28")
    r.update(extra)
    return r


def ito(**extra):
    r = loan(ITO, "000345678912", "4", ("5", "3", "6", "15"), ("5", "3", "7"),
                ("5", "23", "6"), 4800000, 5000000, repayment="4", death="1", deferment="10",
                prepaid=2000000)
    r.update(extra)
    return r


def balance_samples():
    layout = Layout("TEG900")
    valid = [takahashi_1(), nakamura(balance="+19870000"), takahashi_2(), ito()]
    write_csv("TEG900_valid.csv", [layout.row(r) for r in valid])

    errors, expected = [], []

    def add(record, *findings):
        errors.append(record)
        n = len(errors)
        expected.extend((n, column, code, why) for column, code, why in findings)

    add(takahashi_1(group_code="E0001"))
    add(takahashi_2(group_code="E0001", lender_tel="045-222-4444"),
        (44, "HCD6137E", "同じグルーピングコードの1件目と債権者の電話番号が異なる"))
    add(nakamura(group_code="E0002", joint1=None),
        (21, "HCD6140E", "連帯債務者の有無が有なのに連帯債務者1～5が空"))
    add(takahashi_1(group_code="E0003", prepaid_amount=500000),
        (30, "HCD6147E", "前払賃料融資額の有無が無なのに融資額がある"))
    add(takahashi_1(group_code="E0004", to_era="5", to_yy="2", to_mm="5"),
        (12, "HCD6053E", "償還期間の（自）と（至）が同じ年月"))
    add(takahashi_1(group_code="E0005", loan_use="8", loan_era="3"),
        (7, "HCD6030E", "内訳が8（その他）なのにその他の内容が空"),
        (8, "HCD6143E", "借入年月日の元号が4・5でない"))
    add(ito(group_code="E0006", deferment=None, special_kind="1", residence_yy="02"),
        (32, "HCD6141E", "死亡時一括償還の有無が有なのに据置期間が空"),
        (34, "HCD6148E", "特定取得の居住開始年が26～31・01でない"))
    add(takahashi_1(group_code="E0007", lender_corp_no=wrong_check_digit(LENDER["lender_corp_no"]),
                    price_kind="2", land_price=None, house_price=None),
        (43, "HCD6041E", "法人番号のチェックデジット誤り"),
        (28, "HCD6058E", "区分が2（土地等）なのに土地等の取得の対価の額が空"))
    add(nakamura(group_code="E0008", to_era=None, to_yy=None, to_mm=None),
        (15, "HCD6061E", "（自）のみで（至）の元号が空"),
        (16, "HCD6061E", "（自）のみで（至）の年が空"),
        (17, "HCD6061E", "（自）のみで（至）の月が空"))
    add(ito(group_code="E0009", balance="１２００００", debtor_name="ｲﾄｳ ﾏｻｵ"),
        (18, "HCD6037E", "年末残高に全角数字"),
        (4, "HCD6023E", "氏名に半角カナ（使用できない文字）"))
    add(takahashi_2(group_code="E0010", from_era="4", from_yy="31", from_mm="5"),
        (12, "HCD6052E", "償還期間（自）平成31年5月は存在しない年月（令和元年5月）"))
    write_csv("TEG900_errors.csv", [layout.row(r) for r in errors])
    write_expected("TEG900_errors.expected", expected)


def main():
    for form in ("TEG203", "TEG204"):
        account_samples(form)
    balance_samples()
    return 0


if __name__ == "__main__":
    sys.exit(main())
