-- The dialect's functions on the server, in the schema torva_ora: the functions the translator's PostgreSQL printer
-- calls (the same names as the embedded file's), with Oracle's semantics in the ERP's session (',' decimal, '.'
-- group, DD/MM/YYYY, Portuguese names). PgDialect.cpp installs this text, then PgDialectDates.sql's, once per
-- database (%UCOLL%: a collation whose UPPER and LOWER know every letter) and raises its version whenever they
-- change.
--
-- orafce, installed beside them, has functions of the same Oracle names; these differ from orafce's in:
--   ora_text, ora_concat   (|| and implicit conversion) numbers as the session writes them (',5', no trailing
--                          zeros), dates as DD/MM/YYYY; NULL parts skipped and an empty result NULL; orafce's
--                          to_char and || write '0.5' and keep ''.
--   ora_num, ora_to_number a text read with the session's decimal comma and ORA-01722 for anything else; orafce's
--                          to_number reads '.' and fails with the server's message. Masks (ora_number_mask,
--                          ora_format_number) as Oracle's: 9, 0, D, G, FM, '#' overflow, ORA-01481.
--   ora_substr, ora_ltrim, ora_rtrim, ora_trim, ora_replace, ora_lpad, ora_rpad, ora_length, ora_instr
--                          '' is NULL in what they take and give (orafce's give '' and count '' as length 0);
--                          REPLACE with a NULL replacement removes the text; LPAD of a number pads its text
--                          in the session; INSTR's negative start searches backwards from the end, as orafce's.
--   ora_upper, ora_lower, ora_initcap
--                          every letter cased (%UCOLL%), whatever the database's collation; of a number or a date,
--                          its text in the session. orafce has none of its own.
--   ora_round, ora_trunc   numbers to any count of places (more than a number has: unchanged); dates by the day,
--                          the month or the year only (ORA-01899 for another format), then through orafce's own.
--   ora_mod, ora_div, ora_mul, ora_add, ora_sub, ora_ceil, ora_floor, ora_power, ora_sqrt
--                          a text operand read as a number in the session, a date none (ORA-01722); division by
--                          zero is ORA-01476; MOD by zero gives the dividend, as orafce's mod does; NUMBER's
--                          range (ORA-01426) and the roots of negative numbers (ORA-01428) as Oracle's, which
--                          orafce has no function of its own for.
--   ora_chr                the fraction dropped; CHR(0) refused (a NUL cannot live in the server's text), in the
--                          embedded file's words; a code point past Unicode's ORA-01428. orafce has none.
--   ora_greatest, ora_least
--                          one array of the first argument's type (any count of arguments); NULL when any is, as
--                          orafce's greatest does and the server's own does not.
--   ora_sysdate, ora_user  the client session's clock (torva.sysdate) and user (torva.user), not the server's.
--   ora_to_date, ora_as_date, ora_text_as, ora_not_a_date
--                          Oracle's mask elements and errors (ORA-01843, ORA-01847, ORA-01858, ORA-01861...); a
--                          text compared with a date read as ISO or DD/MM/YYYY (ora_not_a_date: ORA-01858 or
--                          ORA-01861 where it is none), a text or a text bind compared with a column as the
--                          column's type; orafce's to_date goes through the server's own parsing and its messages.
--   ora_to_char, ora_format_date
--                          of a date: Portuguese names of months and days, FM, AM/PM, quoted text; of a number, the
--                          number masks above. orafce's to_char of a date writes the server's English names.
--   ora_date_add, ora_date_diff, ora_add_months, ora_last_day
--                          date arithmetic in days with the time of day kept; ADD_MONTHS of a month's last day
--                          gives the last day, as orafce's, but keeps the time and takes a fraction of months.
-- NVL, NVL2, DECODE and CASE are written by the printer as coalesce and CASE, not orafce's nvl and decode (which
-- cannot tell the types of untyped literals); SIGN, ABS, NULLIF and COALESCE are the server's own, their
-- arguments converted by the printer.

SET LOCAL client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS orafce;
DROP SCHEMA IF EXISTS torva_ora CASCADE;
CREATE SCHEMA torva_ora;
GRANT USAGE ON SCHEMA torva_ora TO PUBLIC;
SET LOCAL search_path = torva_ora, pg_catalog;

-- text of a value as Oracle converts it in the ERP's session: numbers without trailing zeros, a decimal comma
-- and no zero before it (,5), dates in the session format
CREATE OR REPLACE FUNCTION ora_text(v text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(v, '') $$;
CREATE OR REPLACE FUNCTION ora_text(v numeric) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT replace(regexp_replace(trim_scale(v)::text, '^(-?)0\.', '\1.'), '.', ',') $$;
CREATE OR REPLACE FUNCTION ora_text(v double precision) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_text(v::numeric) $$;
CREATE OR REPLACE FUNCTION ora_text(v timestamp) RETURNS text LANGUAGE sql STABLE AS
$$ SELECT to_char(v, 'DD/MM/YYYY') $$;

-- A text built in SQL stops at 4,000 bytes as in Oracle, or at the length of its longest argument (a long column)
CREATE OR REPLACE FUNCTION ora_text_too_long() RETURNS text LANGUAGE plpgsql VOLATILE AS $$
BEGIN
    RAISE EXCEPTION 'ORA-01489: result of string concatenation is too long';
END $$;
CREATE OR REPLACE FUNCTION ora_concat(VARIADIC parts text[]) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    r text := array_to_string(parts, '');
BEGIN
    IF octet_length(r) > 4000 AND octet_length(r) > (SELECT max(octet_length(p)) FROM unnest(parts) p) THEN
        RETURN ora_text_too_long();
    END IF;
    RETURN nullif(r, '');
END $$;
-- the first bytes of a text that fit in `most`, never a character split
CREATE OR REPLACE FUNCTION ora_cut(x text, most int) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    k int := most;
BEGIN
    IF octet_length(x) <= most THEN RETURN nullif(x, ''); END IF;
    WHILE octet_length(left(x, k)) > most LOOP
        k := k - greatest(1, (octet_length(left(x, k)) - most) / 4);
    END LOOP;
    RETURN nullif(left(x, k), '');
END $$;

-- a text used as a number, read as Oracle reads it in the session: blanks around it, a sign, digits with at most
-- one decimal comma, an exponent; nothing else (no '.', no group separators, no hexadecimal)
CREATE OR REPLACE FUNCTION ora_num(v text) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF v IS NULL OR v = '' THEN RETURN NULL; END IF;
    IF v !~ '^\s*[-+]?([0-9]+,?[0-9]*|,[0-9]+)([eE][-+]?[0-9]{1,5})?\s*$' THEN
        RAISE EXCEPTION 'ORA-01722: invalid number';
    END IF;
    RETURN replace(v, ',', '.')::numeric;
END $$;
CREATE OR REPLACE FUNCTION ora_num(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION ora_num(v double precision) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT v::numeric $$;
-- a date where Oracle wants a number: the file reads its text, which is no number
CREATE OR REPLACE FUNCTION ora_num(v timestamp) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF v IS NULL THEN RETURN NULL; END IF;
    RAISE EXCEPTION 'ORA-01722: invalid number';
END $$;
CREATE OR REPLACE FUNCTION ora_to_number(v text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT ora_num(v) $$;
CREATE OR REPLACE FUNCTION ora_to_number(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION ora_to_number(v numeric, mask text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN mask IS NULL OR mask = '' THEN NULL ELSE v END $$;
CREATE OR REPLACE FUNCTION ora_to_number(v timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT ora_num(v) $$;
CREATE OR REPLACE FUNCTION ora_to_number(v timestamp, mask text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN mask IS NULL OR mask = '' THEN NULL ELSE ora_num(v) END $$;

-- a number mask: FM, the integer part's elements (9, 0, the group separators), the fraction's digits and the
-- decimal character it writes. Oracle refuses a second decimal, a group separator right of the decimal or before
-- any digit, and the session's characters (D, G) mixed with written ones (. and ,).
CREATE OR REPLACE FUNCTION ora_number_mask(mask text, OUT fm boolean, OUT int_mask text, OUT frac_mask text,
                                           OUT size int, OUT decimal_char text) LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    m text := mask;
    u text;
    in_frac boolean := false;
    by_session boolean := false;
    by_text boolean := false;
    digits boolean := false;
BEGIN
    IF octet_length(m) > 4000 THEN RAISE EXCEPTION 'ORA-01481: invalid number format model'; END IF;
    fm := upper(left(m, 2)) = 'FM';
    IF fm THEN m := substr(m, 3); END IF;
    int_mask := ''; frac_mask := ''; decimal_char := '.';
    FOR i IN 1 .. length(m) LOOP
        u := upper(substr(m, i, 1));
        IF u IN ('.', 'D') THEN
            IF in_frac THEN RAISE EXCEPTION 'ORA-01481: invalid number format model'; END IF;
            in_frac := true;
            IF u = 'D' THEN decimal_char := ','; by_session := true; ELSE by_text := true; END IF;
            CONTINUE;
        END IF;
        IF u IN (',', 'G') THEN
            IF in_frac OR NOT digits THEN RAISE EXCEPTION 'ORA-01481: invalid number format model'; END IF;
            IF u = 'G' THEN by_session := true; ELSE by_text := true; END IF;
        ELSIF u IN ('9', '0') THEN
            digits := true;
        ELSE
            RAISE EXCEPTION 'ORA-01481: invalid number format model';
        END IF;
        IF in_frac THEN frac_mask := frac_mask || u; ELSE int_mask := int_mask || u; END IF;
    END LOOP;
    IF by_session AND by_text THEN RAISE EXCEPTION 'ORA-01481: invalid number format model'; END IF;
    size := octet_length(m);
END $$;

-- TO_NUMBER with a mask: a sign, the digits of the mask's places, group separators where the mask has them, the
-- mask's decimal character; anything else, or more digits than the mask has, is ORA-01722
CREATE OR REPLACE FUNCTION ora_to_number(v text, mask text) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    nm record;
    t text;
    ch text;
    grp text;
    c text := '';
    i int := 1;
    int_slots int;
    int_count int := 0;
    frac_count int := 0;
    in_frac boolean := false;
    any_digit boolean := false;
BEGIN
    IF v IS NULL OR v = '' OR mask IS NULL OR mask = '' THEN RETURN NULL; END IF;
    nm := ora_number_mask(mask);
    grp := CASE WHEN position('G' IN nm.int_mask) > 0 THEN '.' ELSE ',' END;
    t := btrim(v, E' \t\n\r\f\v');
    IF left(t, 1) IN ('-', '+') THEN c := left(t, 1); i := 2; END IF;
    int_slots := length(translate(nm.int_mask, ',G', ''));
    WHILE i <= length(t) LOOP
        ch := substr(t, i, 1);
        IF ch BETWEEN '0' AND '9' AND octet_length(ch) = 1 THEN
            c := c || ch;
            any_digit := true;
            IF in_frac THEN
                frac_count := frac_count + 1;
                IF frac_count > length(nm.frac_mask) THEN RAISE EXCEPTION 'ORA-01722: invalid number'; END IF;
            ELSE
                int_count := int_count + 1;
                IF int_count > int_slots THEN RAISE EXCEPTION 'ORA-01722: invalid number'; END IF;
            END IF;
        ELSIF ch = nm.decimal_char AND NOT in_frac AND nm.frac_mask <> '' THEN
            in_frac := true;
            c := c || '.';
        ELSIF NOT (ch = grp AND NOT in_frac AND int_count > 0 AND nm.int_mask ~ '[,G]') THEN
            RAISE EXCEPTION 'ORA-01722: invalid number';
        END IF;
        i := i + 1;
    END LOOP;
    IF NOT any_digit THEN RAISE EXCEPTION 'ORA-01722: invalid number'; END IF;
    RETURN c::numeric;
END $$;

-- TO_CHAR with a number mask: the value rounded half away from zero on its exact decimal, laid into the mask from
-- the right; zero-padded from the mask's first 0; the sign just before the first digit (a blank when positive);
-- FM drops the blanks and the fraction's zeros that stand for a 9; '#' for a value wider than the mask
CREATE OR REPLACE FUNCTION ora_format_number(v numeric, mask text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    nm record;
    nfrac int;
    r numeric;
    int_digits text;
    frac_digits text := '';
    slots int := 0;
    first_zero int;
    min_digits int;
    res text := '';
    di int;
    m text;
    keep int;
    lead int;
BEGIN
    IF v IS NULL OR mask IS NULL OR mask = '' THEN RETURN NULL; END IF;
    nm := ora_number_mask(mask);
    nfrac := length(nm.frac_mask);
    r := round(abs(v), nfrac);
    int_digits := trunc(r)::text;
    IF int_digits = '0' THEN int_digits := ''; END IF;
    IF nfrac > 0 THEN
        frac_digits := lpad(((r - trunc(r)) * power(10::numeric, nfrac))::numeric(1000, 0)::text, nfrac, '0');
    END IF;
    FOR k IN 1 .. length(nm.int_mask) LOOP
        IF substr(nm.int_mask, k, 1) IN ('9', '0') THEN
            IF substr(nm.int_mask, k, 1) = '0' AND first_zero IS NULL THEN first_zero := slots; END IF;
            slots := slots + 1;
        END IF;
    END LOOP;
    IF length(int_digits) > slots THEN RETURN repeat('#', nm.size + 1); END IF;
    min_digits := CASE WHEN first_zero IS NULL THEN 0 ELSE slots - first_zero END;
    IF int_digits = '' AND nfrac = 0 AND min_digits = 0 THEN min_digits := 1; END IF;
    IF length(int_digits) < min_digits THEN int_digits := lpad(int_digits, min_digits, '0'); END IF;
    di := length(int_digits);
    FOR k IN REVERSE length(nm.int_mask) .. 1 LOOP
        m := substr(nm.int_mask, k, 1);
        IF m IN (',', 'G') THEN
            res := CASE WHEN di >= 1 THEN CASE WHEN m = 'G' THEN '.' ELSE ',' END ELSE ' ' END || res;
        ELSE
            res := CASE WHEN di >= 1 THEN substr(int_digits, di, 1) ELSE ' ' END || res;
            di := di - 1;
        END IF;
    END LOOP;
    IF nfrac > 0 THEN
        IF nm.fm THEN
            keep := nfrac;
            WHILE keep > 0 AND substr(nm.frac_mask, keep, 1) = '9' AND substr(frac_digits, keep, 1) = '0' LOOP
                keep := keep - 1;
            END LOOP;
            frac_digits := left(frac_digits, keep);
        END IF;
        res := res || nm.decimal_char || frac_digits;
    END IF;
    lead := length(res) - length(ltrim(res, ' ')) + 1;
    res := left(res, lead - 1) || CASE WHEN v < 0 AND r <> 0 THEN '-' ELSE ' ' END || substr(res, lead);
    IF nm.fm THEN res := ltrim(res, ' '); END IF;
    RETURN nullif(res, '');
END $$;

-- SUBSTR: a start of 0 acts as 1, a negative start counts from the end, '' is NULL, and so is a NULL length
CREATE OR REPLACE FUNCTION ora_substr(s text, start numeric, len numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
SELECT CASE
    WHEN s IS NULL OR start IS NULL OR len IS NULL OR trunc(len) < 1 THEN NULL
    ELSE nullif(
        CASE WHEN trunc(start) < 0 THEN
                 CASE WHEN -trunc(start) > length(s) THEN ''
                      ELSE substr(s, (length(s) + trunc(start) + 1)::int, least(trunc(len), length(s))::int) END
             ELSE substr(s, least(greatest(trunc(start), 1), length(s) + 1)::int, least(trunc(len), length(s))::int)
        END, '')
END $$;
CREATE OR REPLACE FUNCTION ora_substr(s text, start numeric) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_substr(s, start, length(s)) $$;

CREATE OR REPLACE FUNCTION ora_length(s text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(length(s), 0) $$;
CREATE OR REPLACE FUNCTION ora_length(s numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT length(ora_text(s)) $$;
CREATE OR REPLACE FUNCTION ora_upper(s text) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(upper(s COLLATE %UCOLL%), '') $$;
CREATE OR REPLACE FUNCTION ora_lower(s text) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(lower(s COLLATE %UCOLL%), '') $$;
CREATE OR REPLACE FUNCTION ora_initcap(s text) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(initcap(s COLLATE %UCOLL%), '') $$;
-- of a number or a date: its text in the session, as Oracle converts it (a lookup searches a number column so)
CREATE OR REPLACE FUNCTION ora_upper(s numeric) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT ora_text(s) $$;
CREATE OR REPLACE FUNCTION ora_lower(s numeric) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT ora_text(s) $$;
CREATE OR REPLACE FUNCTION ora_upper(s timestamp) RETURNS text LANGUAGE sql STABLE AS $$ SELECT ora_text(s) $$;
CREATE OR REPLACE FUNCTION ora_lower(s timestamp) RETURNS text LANGUAGE sql STABLE AS $$ SELECT ora_text(s) $$;
CREATE OR REPLACE FUNCTION ora_ltrim(s text, set text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(ltrim(s, set), '') $$;
CREATE OR REPLACE FUNCTION ora_rtrim(s text, set text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT nullif(rtrim(s, set), '') $$;
CREATE OR REPLACE FUNCTION ora_trim(s text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(btrim(s, ' '), '') $$;
-- a result past the longest text fails before it is built
CREATE OR REPLACE FUNCTION ora_replace(s text, f text, r text DEFAULT NULL) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    grow int;
BEGIN
    IF f IS NULL OR f = '' THEN RETURN nullif(s, ''); END IF;
    grow := octet_length(coalesce(r, '')) - octet_length(f);
    IF grow > 0 AND octet_length(s) + grow::bigint * ((octet_length(s) - octet_length(replace(s, f, ''))) / octet_length(f))
                    > greatest(4000, octet_length(s)) THEN
        RETURN ora_text_too_long();
    END IF;
    RETURN nullif(replace(s, f, coalesce(r, '')), '');
END $$;
CREATE OR REPLACE FUNCTION ora_instr(s text, f text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN s IS NULL OR f IS NULL OR f = '' THEN NULL ELSE strpos(s, f) END $$;
-- INSTR from a start (a negative one counts from the end and searches backwards), for the n-th occurrence
CREATE OR REPLACE FUNCTION ora_instr(s text, f text, start numeric, nth numeric DEFAULT 1) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    st int;
    n int;
    ls int;
    lf int;
    found int := 0;
    i int;
BEGIN
    IF s IS NULL OR f IS NULL OR f = '' OR start IS NULL OR nth IS NULL THEN RETURN NULL; END IF;
    n := trunc(nth);
    IF n < 1 THEN RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range', ora_text(nth); END IF;
    st := greatest(least(trunc(start), 1e9), -1e9);
    IF st = 0 THEN RETURN 0; END IF;
    ls := length(s); lf := length(f);
    IF st > 0 THEN
        i := st;
        WHILE i + lf - 1 <= ls LOOP
            IF substr(s, i, lf) = f THEN
                found := found + 1;
                IF found = n THEN RETURN i; END IF;
            END IF;
            i := i + 1;
        END LOOP;
    ELSE
        i := least(ls + st + 1, ls - lf + 1);
        WHILE i >= 1 LOOP
            IF substr(s, i, lf) = f THEN
                found := found + 1;
                IF found = n THEN RETURN i; END IF;
            END IF;
            i := i - 1;
        END LOOP;
    END IF;
    RETURN 0;
END $$;
-- LPAD and RPAD: a result past the longest text comes back cut to its first bytes that fit; the padding is made no
-- longer than that
CREATE OR REPLACE FUNCTION ora_lpad(s text, n numeric, p text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_cut(lpad(s, CASE WHEN trunc(n) > length(s) + greatest(4000, octet_length(s))
                                 THEN length(s) + greatest(4000, octet_length(s))
                                 WHEN trunc(n) < 0 THEN 0 ELSE trunc(n) END::int, p),
                  greatest(4000, octet_length(s))) $$;
CREATE OR REPLACE FUNCTION ora_rpad(s text, n numeric, p text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_cut(rpad(s, CASE WHEN trunc(n) > length(s) + greatest(4000, octet_length(s))
                                 THEN length(s) + greatest(4000, octet_length(s))
                                 WHEN trunc(n) < 0 THEN 0 ELSE trunc(n) END::int, p),
                  greatest(4000, octet_length(s))) $$;
CREATE OR REPLACE FUNCTION ora_lpad(s numeric, n numeric, p text DEFAULT ' ') RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_lpad(ora_text(s), n, p) $$;

-- numbers
-- more places than any number has change nothing, fewer than any has make it 0
CREATE OR REPLACE FUNCTION ora_round(v numeric, d numeric DEFAULT 0) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN d IS NULL THEN NULL ELSE round(v, greatest(-400, least(400, trunc(d)))::int) END $$;
CREATE OR REPLACE FUNCTION ora_round(v text, d numeric DEFAULT 0) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_round(ora_num(v), d) $$;
CREATE OR REPLACE FUNCTION ora_round(v numeric, d text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_round(v, ora_num(d)) $$;
CREATE OR REPLACE FUNCTION ora_round(v text, d text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_round(ora_num(v), ora_num(d)) $$;
CREATE OR REPLACE FUNCTION ora_round(v timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT date_trunc('day', v + interval '12 hours') $$;
CREATE OR REPLACE FUNCTION ora_trunc(v numeric, d numeric DEFAULT 0) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN d IS NULL THEN NULL ELSE trunc(v, greatest(-400, least(400, trunc(d)))::int) END $$;
CREATE OR REPLACE FUNCTION ora_trunc(v text, d numeric DEFAULT 0) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_trunc(ora_num(v), d) $$;
CREATE OR REPLACE FUNCTION ora_trunc(v numeric, d text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_trunc(v, ora_num(d)) $$;
CREATE OR REPLACE FUNCTION ora_trunc(v text, d text) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_trunc(ora_num(v), ora_num(d)) $$;
CREATE OR REPLACE FUNCTION ora_trunc(v timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT date_trunc('day', v) $$;
-- the formats of ROUND and TRUNC of a date the dialect has: the day, the month and the year (ORA-01899 for others);
-- the date then goes through orafce's, which rounds up from noon, the 16th and July as Oracle does
CREATE OR REPLACE FUNCTION ora_date_format(f text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $$
BEGIN
    CASE upper(btrim(f, E' \t\n\r\f\v'))
        WHEN 'DD', 'DDD', 'J' THEN RETURN 'DD';
        WHEN 'MM', 'MON', 'MONTH' THEN RETURN 'MM';
        WHEN 'YYYY', 'YYY', 'YY', 'Y', 'YEAR', 'SYYYY' THEN RETURN 'YYYY';
        ELSE RAISE EXCEPTION 'ORA-01899: bad precision specifier';
    END CASE;
END $$;
CREATE OR REPLACE FUNCTION ora_trunc(v timestamp, f text) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT oracle.trunc(v, ora_date_format(f)) $$;
CREATE OR REPLACE FUNCTION ora_round(v timestamp, f text) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT oracle.round(v, ora_date_format(f)) $$;
-- a number as a date's format is its text, which is no format
CREATE OR REPLACE FUNCTION ora_trunc(v timestamp, f numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_trunc(v, ora_text(f)) $$;
CREATE OR REPLACE FUNCTION ora_round(v timestamp, f numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_round(v, ora_text(f)) $$;
CREATE OR REPLACE FUNCTION ora_mod(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN b = 0 THEN a ELSE mod(a, b) END $$;
CREATE OR REPLACE FUNCTION ora_div(a numeric, b numeric) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    q numeric;
BEGIN
    IF b = 0 THEN RAISE EXCEPTION 'ORA-01476: divisor is equal to zero'; END IF;
    IF a = 0 THEN RETURN 0; END IF;
    -- to NUMBER's 40 significant digits (the server's own division keeps 16 or more)
    q := round(a, 80) / b;
    RETURN trim_scale(round(q, least(1000, 39 - floor(log(abs(q)))::int)));
END $$;
CREATE OR REPLACE FUNCTION ora_div(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_div(ora_num(a), b) $$;
CREATE OR REPLACE FUNCTION ora_mul(a numeric, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT a * b $$;
CREATE OR REPLACE FUNCTION ora_mul(a text, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_num(a) * b $$;
-- a date multiplied or divided: no number (ORA-01722, as on the file)
CREATE OR REPLACE FUNCTION ora_mul(a timestamp, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_num(a) * b $$;
CREATE OR REPLACE FUNCTION ora_mul(a numeric, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT a * ora_num(b) $$;
CREATE OR REPLACE FUNCTION ora_div(a timestamp, b numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_div(ora_num(a), b) $$;
CREATE OR REPLACE FUNCTION ora_div(a numeric, b timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT ora_div(a, ora_num(b)) $$;
-- NUMBER's magnitudes stop below 1E126 (ORA-01426); roots of negative numbers are ORA-01428
CREATE OR REPLACE FUNCTION ora_power(x numeric, y numeric) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF x IS NULL OR y IS NULL THEN RETURN NULL; END IF;
    IF (x < 0 AND y <> trunc(y)) THEN RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range', ora_text(x); END IF;
    IF (x = 0 AND y < 0) THEN RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range', ora_text(y); END IF;
    IF x <> 0 AND y * log(abs(x)) >= 126 THEN RAISE EXCEPTION 'ORA-01426: numeric overflow'; END IF;
    IF x <> 0 AND y * log(abs(x)) < -200 THEN RETURN 0; END IF;
    RETURN power(x, y);
END $$;
CREATE OR REPLACE FUNCTION ora_sqrt(x numeric) RETURNS numeric LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF x < 0 THEN RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range', ora_text(x); END IF;
    RETURN sqrt(x);
END $$;
-- CHR: the fraction dropped; no NUL (no text here can hold one: refused in the embedded file's words) and no code
-- point past Unicode's or among its surrogates (ORA-01428)
CREATE OR REPLACE FUNCTION ora_chr(n numeric) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    x numeric := trunc(n);
BEGIN
    IF x = 0 THEN RAISE EXCEPTION 'CHR(0) is a NUL character, which a text in the database cannot hold'; END IF;
    IF x < 0 OR x > 1114111 OR x BETWEEN 55296 AND 57343 THEN
        RAISE EXCEPTION 'ORA-01428: argument ''%'' is out of range', ora_text(x);
    END IF;
    RETURN chr(x::int);
END $$;
CREATE OR REPLACE FUNCTION ora_ceil(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT ceil(v) $$;
CREATE OR REPLACE FUNCTION ora_floor(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT floor(v) $$;
-- GREATEST and LEAST: NULL when any argument is
CREATE OR REPLACE FUNCTION ora_greatest(VARIADIC v numeric[]) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL ELSE (SELECT max(x) FROM unnest(v) x) END $$;
CREATE OR REPLACE FUNCTION ora_least(VARIADIC v numeric[]) RETURNS numeric LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL ELSE (SELECT min(x) FROM unnest(v) x) END $$;
CREATE OR REPLACE FUNCTION ora_greatest(VARIADIC v text[]) RETURNS text LANGUAGE sql IMMUTABLE AS $$
SELECT CASE WHEN array_position(v, NULL) IS NOT NULL OR array_position(v, '') IS NOT NULL THEN NULL
            ELSE (SELECT max(x COLLATE "C") FROM unnest(v) x) END $$;
CREATE OR REPLACE FUNCTION ora_least(VARIADIC v text[]) RETURNS text LANGUAGE sql IMMUTABLE AS $$
SELECT CASE WHEN array_position(v, NULL) IS NOT NULL OR array_position(v, '') IS NOT NULL THEN NULL
            ELSE (SELECT min(x COLLATE "C") FROM unnest(v) x) END $$;
CREATE OR REPLACE FUNCTION ora_greatest(VARIADIC v timestamp[]) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL ELSE (SELECT max(x) FROM unnest(v) x) END $$;
CREATE OR REPLACE FUNCTION ora_least(VARIADIC v timestamp[]) RETURNS timestamp LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL ELSE (SELECT min(x) FROM unnest(v) x) END $$;

